/*
 * Reads numbers out of text and keeps a value's text, float, integer and bool forms in step. The
 * text setter runs its string through the decimal reader, narrows the result to float and derives
 * the integer from that float; the float setter uses the same truncation. The bool agrees with the
 * integer being non-zero, so 0.5 counts as false.
 */
#include "base/files/XmlCVar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

double ReadLeadingDecimal(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool any = p != digits;
  if (*p == '.') {
    ++p;
    const char* frac = p;
    while (*p >= '0' && *p <= '9') ++p;
    any = any || p != frac;
  }
  if (!any) return 0.0;
  if (*p == 'e' || *p == 'E') {
    // The exponent is taken only when a digit follows, so "2e+" leaves p on the e and reads as 2.
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  // strtod on the isolated decimal prefix: it can no longer see a hexadecimal
  // or "inf"/"nan" form, and the rounding is the library's.
  std::string number(start, p);
  return std::strtod(number.c_str(), nullptr);
}

int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return INT32_MIN;
  double t = std::trunc(value);
  // Checked before the cast, which is undefined outside the range; the fraction is already gone,
  // so 2147483647.5 passes as 2147483647.
  if (t < -2147483648.0 || t > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

void CVar::SetFromString(const std::string& s) {
  text = s;
  floatValue = static_cast<float>(ReadLeadingDecimal(s.c_str()));
  // Goes through the float, so "16777217" gives 16777216 here too.
  intValue = TruncateToInt32(floatValue);
  boolValue = intValue != 0;
}

void CVar::SetFloat(float x) {
  floatValue = x;
  intValue = TruncateToInt32(x);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(x));
  text = buf;
  boolValue = intValue != 0;
}

void CVar::SetInt(int32_t n) {
  intValue = n;
  floatValue = static_cast<float>(n);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%i", n);
  text = buf;
  boolValue = n != 0;
}

void CVar::SetBool(bool b) {
  boolValue = b;
  intValue = b ? 1 : 0;
  floatValue = b ? 1.0f : 0.0f;
  text = b ? "1" : "0";
}
