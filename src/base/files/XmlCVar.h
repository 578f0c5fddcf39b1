// CVar: one value kept in four forms (text, int, float, bool) that the
// setters keep in step. Shared by the XML value lists and the RPG parameters.
#pragma once

#include <cstdint>
#include <string>

struct CVar {
  std::string name;
  std::string text = "0";
  int32_t intValue = 0;
  float floatValue = 0.0f;
  bool boolValue = false;

  CVar() = default;

  // text = s; float = the leading decimal number of s (0 when there is none);
  // int = the float truncated toward zero; bool = int non-zero.
  void SetFromString(const std::string& s);
  // float = x; int = x truncated ("%f" text); bool = int non-zero.
  void SetFloat(float x);
  // int = n; float = n; text "%i"; bool = n non-zero.
  void SetInt(int32_t n);
  // bool = b; int and float 1 or 0; text "1" or "0".
  void SetBool(bool b);
};

// The leading decimal number of a text as the C library's atof reads it
// (optional white space, sign, digits, point, exponent); 0 when there is none.
// Only decimal notation counts: hexadecimal, "inf" and "nan" words give 0.
double ReadLeadingDecimal(const char* text);

// A float truncated toward zero into 32 bits; NaN and values outside the
// signed 32-bit range give INT32_MIN, as the processor's conversion does.
int32_t TruncateToInt32(double value);
