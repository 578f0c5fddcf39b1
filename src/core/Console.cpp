#include "core/Console.h"
#include "core/TestMode.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ConsoleResourceLink.h"
#include "core/ConsoleVars.h"

ConsoleEntry ConsoleTable[ConsoleTableSize];
int ConsoleTableCount = 0;
char ConsoleLines[ConsoleLineCount][ConsoleLineSize];
std::atomic<int> ConsoleOpen{0};
int ConsoleHistoryIndex = 0;
int ConsoleRowHeight = 14;
CheatSwitchesRecord CheatSwitches = {};
std::string StartLevelName;
std::string StartLevelFileText;
uint8_t LoadLevelFromCommandLine = 0;

// ---------------------------------------------------------------------------
// Typed access to variables.

namespace {

// Float to int, truncating toward zero; out-of-range values saturate and a
// value that is not a number reads as 0.
int32_t FloatToInt(float value) {
  // Casting NaN or an out-of-range float to int is undefined in C++, so these cases are taken out
  // first. 2147483647.0f is really 2147483648.0f, the first value that no longer fits.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

// The type must match the real width behind the address, since the pointer carries no type. Short
// and byte are unsigned: a stored 0xFFFF short reads as 65535, not -1. An unknown type reads as 0.
int ConsoleGetInt(const void* address, int type) {
  switch (type) {
    case ConsoleInt: return *static_cast<const int32_t*>(address);
    case ConsoleShort: return *static_cast<const uint16_t*>(address);
    case ConsoleByte: return *static_cast<const uint8_t*>(address);
    case ConsoleFloat: return FloatToInt(*static_cast<const float*>(address));
    case ConsoleHex: return static_cast<int32_t>(*static_cast<const uint32_t*>(address));
  }
  return 0;
}

float ConsoleGetFloat(const void* address, int type) {
  switch (type) {
    case ConsoleInt:
    case ConsoleHex:
      // The 32 bits are taken as an unsigned integer.
      return static_cast<float>(*static_cast<const uint32_t*>(address));
    case ConsoleShort: return *static_cast<const uint16_t*>(address);
    case ConsoleByte: return *static_cast<const uint8_t*>(address);
    case ConsoleFloat: return *static_cast<const float*>(address);
  }
  return 0.0f;
}

// Narrow types keep only the low bits, so 256 stored in a byte becomes 0 and -1 becomes 255. An
// unknown type stores nothing.
void ConsoleSetInt(int value, void* address, int type) {
  switch (type) {
    case ConsoleInt: *static_cast<int32_t*>(address) = value; break;
    case ConsoleShort: *static_cast<uint16_t*>(address) = static_cast<uint16_t>(value); break;
    case ConsoleByte: *static_cast<uint8_t*>(address) = static_cast<uint8_t>(value); break;
    case ConsoleFloat: *static_cast<float*>(address) = static_cast<float>(value); break;
    case ConsoleHex: *static_cast<uint32_t*>(address) = static_cast<uint32_t>(value); break;
  }
}

void ConsoleSetFloat(float value, void* address, int type) {
  if (type == ConsoleFloat) {
    *static_cast<float*>(address) = value;
  } else {
    ConsoleSetInt(FloatToInt(value), address, type);
  }
}

// ---------------------------------------------------------------------------

namespace {

// Handlers bound by the subsystems above the console, by command name (a
// string literal of the binder's), and the two hooks.
struct Binding {
  // The pointer is kept, not the text, so the string must outlive the binding. Null marks a free
  // slot.
  const char* name = nullptr;
  ConsoleHandler handler = nullptr;
};
Binding g_bindings[32];
void (*g_typingHook)() = nullptr;
void (*g_lineDoneHook)() = nullptr;
void (*g_addToolHook)(int toolId) = nullptr;

// Compares letter case exactly, unlike FindEntry, so a handler bound before registration must
// spell the name as RegisterAll does.
ConsoleHandler BoundHandler(const char* name) {
  for (const Binding& b : g_bindings)
    if (b.name && std::strcmp(b.name, name) == 0) return b.handler;
  return nullptr;
}

}  // namespace

namespace {

// An entry's variable, plain or atomic.
int EntryGetInt(const ConsoleEntry& e) {
  // The cast follows the type: ConsoleByte means atomic<uint8_t>, anything else atomic<int32_t>.
  // An atomic must therefore be registered with a type of its own width, or the wrong object is
  // read.
  if (e.atomicVariable) {
    if (e.type == ConsoleByte) return static_cast<std::atomic<uint8_t>*>(e.variable)->load();
    return static_cast<std::atomic<int32_t>*>(e.variable)->load();
  }
  return ConsoleGetInt(e.variable, e.type);
}

void EntrySetInt(const ConsoleEntry& e, int value) {
  if (e.atomicVariable) {
    if (e.type == ConsoleByte) {
      static_cast<std::atomic<uint8_t>*>(e.variable)->store(static_cast<uint8_t>(value));
    } else {
      static_cast<std::atomic<int32_t>*>(e.variable)->store(value);
    }
    return;
  }
  ConsoleSetInt(value, e.variable, e.type);
}

void EntrySetFloat(const ConsoleEntry& e, float value) {
  if (e.atomicVariable) {
    EntrySetInt(e, FloatToInt(value));
    return;
  }
  ConsoleSetFloat(value, e.variable, e.type);
}

// Takes the lowest free slot, clears it and copies the name, cut to fit. Slots fill from the front
// and ResetTable empties them together, so i + 1 is also the number in use. On null the Add
// methods do nothing.
ConsoleEntry* TakeFreeEntry(const char* name) {
  for (int i = 0; i < ConsoleTableSize; ++i) {
    ConsoleEntry& e = ConsoleTable[i];
    if (e.inUse) continue;
    e = ConsoleEntry{};
    e.inUse = 1;
    std::strncpy(e.name, name ? name : "", ConsoleNameSize - 1);
    e.name[ConsoleNameSize - 1] = '\0';
    ConsoleTableCount = i + 1;
    return &e;
  }
  return nullptr;  // table full: dropped
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Needs the full name, so "fog" does not match "fog_def". If a name was added twice, the lower
// slot answers.
ConsoleEntry* FindEntry(const char* name, size_t length) {
  for (int i = 0; i < ConsoleTableCount; ++i) {
    ConsoleEntry& e = ConsoleTable[i];
    if (!e.inUse) continue;
    if (std::strlen(e.name) == length && SameNameIgnoringCase(e.name, name, length)) return &e;
  }
  return nullptr;
}

// isspace is undefined for negative values other than EOF, which a plain char can hold, hence the
// cast.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char* SkipSpaces(const char* p) {
  while (*p && IsSpace(*p)) ++p;
  return p;
}

// A console line read as "%s %x", "%s %d" and "%s %f": the name, then the
// value after it as a hexadecimal number, a decimal integer (-1 when none)
// and a float.
struct ParsedLine {
  char name[ConsoleLineSize] = {};
  size_t nameLength = 0;
  uint32_t hex = 0;
  int32_t integer = -1;
  float real = 0.0f;
};

// Reads the value in all three forms, since the entry and its type are looked up later. "NAME
// 12.5" gives hex 0x12, integer 12 and real 12.5; "NAME 0x1f" gives hex 0x1f, integer 0 and real
// 0. A form without digits keeps its default, so a bare name leaves integer at -1, which Execute
// takes as a request to show the value.
ParsedLine ParseLine(const char* line) {
  ParsedLine out;
  const char* p = SkipSpaces(line);
  while (*p && !IsSpace(*p) && out.nameLength < sizeof out.name - 1) out.name[out.nameLength++] = *p++;
  if (out.nameLength == 0) return out;
  const char* value = SkipSpaces(p);
  char* end = nullptr;

  const unsigned long hex = std::strtoul(value, &end, 16);
  if (end != value) out.hex = static_cast<uint32_t>(hex);

  const long long integer = std::strtoll(value, &end, 10);
  if (end != value) {
    out.integer = integer > INT32_MAX ? INT32_MAX
                  : integer < INT32_MIN ? INT32_MIN
                                        : static_cast<int32_t>(integer);
  }

  // A decimal float; "0x..." reads as its leading 0.
  const char* digits = value + ((*value == '+' || *value == '-') ? 1 : 0);
  // strtof would accept hexadecimal and turn "0x10" into 16, so this form is caught before it. The
  // sign is kept.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    out.real = (*value == '-') ? -0.0f : 0.0f;
  } else {
    const float real = std::strtof(value, &end);
    if (end != value) out.real = real;
  }
  return out;
}

void SetLine(int index, const char* text) {
  std::strncpy(ConsoleLines[index], text, ConsoleLineSize - 1);
  // strncpy leaves no terminator when the text is too long.
  ConsoleLines[index][ConsoleLineSize - 1] = '\0';
}

void ShowValue(const ConsoleEntry& e) {
  char text[ConsoleLineSize];
  switch (e.type) {
    case ConsoleFloat:
      std::snprintf(text, sizeof text, "%s %f", e.name,
                    e.atomicVariable ? static_cast<float>(EntryGetInt(e))
                                     : *static_cast<const float*>(e.variable));
      break;
    case ConsoleHex:
      std::snprintf(text, sizeof text, "%s 0x%x", e.name, static_cast<unsigned>(EntryGetInt(e)));
      break;
    default:
      std::snprintf(text, sizeof text, "%s %d", e.name, EntryGetInt(e));
      break;
  }
  SetLine(0, text);
}

// Picks the reading that fits the entry's type, then applies two side effects that follow a store
// to any variable, not just to their own.
void StoreValue(const ConsoleEntry& e, const ParsedLine& parsed) {
  switch (e.type) {
    case ConsoleHex: EntrySetInt(e, static_cast<int32_t>(parsed.hex)); break;
    case ConsoleFloat: EntrySetFloat(e, parsed.real); break;
    default: EntrySetInt(e, parsed.integer); break;
  }
  // `addtool` works as a one-shot request: "addtool 5" passes 5 to the hook and the variable
  // returns to 0, so the next store does not repeat it. Without a hook the request is dropped.
  if (cv::addtool != 0) {
    if (g_addToolHook) g_addToolHook(cv::addtool);
    cv::addtool = 0;
  }
  // `speed` is a percentage: 50 gives a factor of 0.5.
  GameSpeedFactor = static_cast<float>(cv::speed) * 0.01f;
}

// ---------------------------------------------------------------------------
// Commands owned by the console.

bool HasArgument(const std::string& argument) {
  // Execute passes the argument with its leading space, so testing for an empty string would not
  // be enough.
  return argument.find_first_not_of(" \t") != std::string::npos;
}

// Skips leading blanks and stops at the first character that is not part of the number: " 1.9"
// gives 1, and text without digits gives 0.
long ArgumentInt(const std::string& argument) {
  return std::strtol(argument.c_str(), nullptr, 10);
}

// Lets CmdSwitch serve nine commands. The exact comparison works for any typed letter case because
// Execute passes the entry's registered name. A new switch needs a row here and an AddCommand.
uint8_t* SwitchOf(const char* name) {
  struct Switch {
    const char* name;
    uint8_t* value;
  };
  static const Switch kSwitches[] = {
      {"webdebug", &cv::webdebug},   {"edebug", &cv::edebug},     {"aidebug", &cv::aidebug},
      {"tracedebug", &cv::tracedebug}, {"killer", &cv::killer},   {"draw_hp", &cv::draw_hp},
      {"draw_name", &cv::draw_name}, {"unvisible", &cv::unvisible}, {"sdebug", &cv::sdebug},
  };
  for (const Switch& s : kSwitches) {
    if (std::strcmp(s.name, name) == 0) return s.value;
  }
  return nullptr;
}

// The switch becomes 1 when the argument reads as a non-zero integer, else 0.
float CmdSwitch(const char* name, const std::string& argument) {
  uint8_t* value = SwitchOf(name);
  if (!value) return 0.0f;
  *value = ArgumentInt(argument) != 0 ? 1 : 0;
  return 1.0f;
}

// A bare "ai" turns it on, as does a non-zero integer; "ai 0" or a word without digits turns it
// off.
float CmdAi(const char*, const std::string& argument) {
  cv::ai = !HasArgument(argument) || ArgumentInt(argument) != 0 ? 1 : 0;
  return 1.0f;
}

float CmdTime(const char*, const std::string& argument) {
  cv::time = !HasArgument(argument) || ArgumentInt(argument) != 0 ? 1 : 0;
  return 1.0f;
}

// Off when no argument is given. The argument is read as a floating-point number, so 0.5 turns it
// on, where CmdSwitch would read 0.
float CmdPdebug(const char*, const std::string& argument) {
  cv::pdebug = HasArgument(argument) && std::atof(argument.c_str()) != 0.0 ? 1 : 0;
  return 1.0f;
}

float CmdAidistance(const char*, const std::string& argument) {
  if (!HasArgument(argument)) return 0.0f;
  cv::aidistance = static_cast<float>(std::atof(argument.c_str()));
  return 1.0f;
}

// Keeps the low byte of the number, so 256 stores 0; no argument stores 0 too.
float CmdProfile(const char*, const std::string& argument) {
  cv::profile = static_cast<uint8_t>(HasArgument(argument) ? ArgumentInt(argument) : 0);
  return 1.0f;
}

float CmdEditor(const char*, const std::string&) { return 0.0f; }

float CmdResInfo(const char*, const std::string&) {
  ConsoleWriteResourceReports();
  return 1.0f;
}

// Words separated by spaces, each with its bool form: the word read as a
// decimal number and truncated toward zero is non-zero.
struct Word {
  std::string text;
  bool truth;
};

// Runs of spaces produce no empty words, and a tab stays part of its word. "-1" is true and "0.5"
// is false.
std::vector<Word> SplitWords(const std::string& text) {
  std::vector<Word> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    const size_t start = at;
    while (at < text.size() && text[at] != ' ') ++at;
    Word w;
    w.text = text.substr(start, at - start);
    w.truth = std::fabs(std::atof(w.text.c_str())) >= 1.0;
    words.push_back(w);
  }
  return words;
}

// The first word picks the switch, in any letter case. health, breath, ammo and killer need a
// second word: "health 1" sets both cv::god and CheatSwitches.health to 1, while "health" alone
// returns 0. The other four ignore a second word and are only ever set to 1 here. killer has its
// own field, apart from the cv::killer that the "killer" command sets.
float CmdFinam(const char*, const std::string& argument) {
  std::vector<Word> words = SplitWords(argument);
  if (words.empty()) return 0.0f;
  std::string& first = words[0].text;
  for (char& c : first) c = LowerAscii(c);
  const bool second = words.size() >= 2;
  const int32_t value = second && words[1].truth ? 1 : 0;
  if (first == "health" && second) {
    cv::god = static_cast<uint8_t>(value);
    CheatSwitches.health = value;
  } else if (first == "breath" && second) {
    CheatSwitches.breath = value;
  } else if (first == "ammo" && second) {
    CheatSwitches.ammo = value;
  } else if (first == "killer" && second) {
    CheatSwitches.killer = value;
  } else if (first == "medicine") {
    CheatSwitches.medicine = 1;
  } else if (first == "protect") {
    CheatSwitches.protect = 1;
  } else if (first == "vision") {
    CheatSwitches.vision = 1;
  } else if (first == "finance") {
    CheatSwitches.finance = 1;
  } else {
    return 0.0f;
  }
  return 1.0f;
}

// "testcapture NAME [closed]", known in the test mode only: the engine
// captures the frame NAME (see QueueTestCapture), with "closed" the first
// frame drawn once the console is closed again.
float CmdTestCapture(const char*, const std::string& argument) {
  const std::vector<Word> words = SplitWords(argument);
  if (words.empty() || words.size() > 2 || (words.size() == 2 && words[1].text != "closed")) return 0.0f;
  return QueueTestCapture(words[0].text, words.size() == 2) ? 1.0f : 0.0f;
}

}  // namespace


// ---------------------------------------------------------------------------

namespace Console {

// The void pointer drops the variable's type, so the compiler cannot check `type` against it. The
// address is kept, so the variable must live as long as the entry.
void AddVariable(const char* name, int type, void* address) {
  if (ConsoleEntry* e = TakeFreeEntry(name)) {
    e->type = static_cast<uint8_t>(type);
    e->variable = address;
  }
}

// Overload resolution picks this for an atomic<uint8_t>; the flag sends later reads and writes
// through load and store. `type` must be ConsoleByte, or EntryGetInt casts to the wider atomic.
void AddVariable(const char* name, int type, std::atomic<uint8_t>* address) {
  if (ConsoleEntry* e = TakeFreeEntry(name)) {
    e->type = static_cast<uint8_t>(type);
    e->variable = address;
    e->atomicVariable = true;
  }
}

void AddVariable(const char* name, int type, std::atomic<int32_t>* address) {
  if (ConsoleEntry* e = TakeFreeEntry(name)) {
    e->type = static_cast<uint8_t>(type);
    e->variable = address;
    e->atomicVariable = true;
  }
}

// A null handler is looked up among the bindings; if none is there yet, the command is known but
// does nothing until BindCommand supplies one.
void AddCommand(const char* name, ConsoleHandler handler) {
  if (ConsoleEntry* e = TakeFreeEntry(name)) {
    e->type = ConsoleInt;
    e->handler = handler ? handler : BoundHandler(name);
  }
}

// Updates an entry already in the table and also remembers the binding, so it works before or
// after RegisterAll and outlasts ResetTable. Binding a name again replaces its handler. Used slots
// come first, so stopping at the first null name cannot miss an older binding. The list holds 32
// different names.
void BindCommand(const char* name, ConsoleHandler handler) {
  if (!name) return;
  if (ConsoleEntry* e = Find(name)) e->handler = handler;
  for (Binding& b : g_bindings) {
    if (b.name == nullptr || std::strcmp(b.name, name) == 0) {
      b.name = name;
      b.handler = handler;
      return;
    }
  }
}

void SetTypingHook(void (*hook)()) { g_typingHook = hook; }
void SetLineDoneHook(void (*hook)()) { g_lineDoneHook = hook; }
void SetAddToolHook(void (*hook)(int toolId)) { g_addToolHook = hook; }

void ResetTable() {
  for (ConsoleEntry& e : ConsoleTable) e = ConsoleEntry{};
  ConsoleTableCount = 0;
}

ConsoleEntry* Find(const char* name) { return name ? FindEntry(name, std::strlen(name)) : nullptr; }

void ShiftHistory() {
  std::memmove(ConsoleLines[2], ConsoleLines[1], static_cast<size_t>(ConsoleLineCount - 2) * ConsoleLineSize);
  std::memcpy(ConsoleLines[1], ConsoleLines[0], ConsoleLineSize);
  std::memset(ConsoleLines[0], 0, ConsoleLineSize);
}

bool Execute() {
  const std::string typed(ConsoleLines[1], strnlen(ConsoleLines[1], ConsoleLineSize));
  const ParsedLine parsed = ParseLine(typed.c_str());
  ConsoleEntry* e = FindEntry(parsed.name, parsed.nameLength);
  if (!e) return false;

  // The decimal reading decides for every type: for a hex entry "0xff" reads as 0 here and is
  // stored, while a typed -1 counts as no value and shows the variable.
  if (parsed.integer == -1 && e->variable) {
    ShowValue(*e);
    ShiftHistory();
  } else if (e->variable) {
    StoreValue(*e, parsed);
  }
  // An entry may have both: the handler then runs after the variable was shown or stored.
  if (e->handler) {
    const size_t space = typed.find(' ');
    const std::string argument = space == std::string::npos ? std::string() : typed.substr(space);
    e->handler(e->name, argument);
  }
  return true;
}

// Character 8 deletes the last one, 13 runs the line, and others are appended. The typing hook
// runs first, unless slowmo is on.
void OnChar(int character) {
  if (cv::slowmo == 0 && g_typingHook) g_typingHook();
  char* input = ConsoleLines[0];
  const size_t length = strnlen(input, ConsoleLineSize);

  if (character == 8) {
    if (length > 0) input[length - 1] = '\0';
    return;
  }
  if (character == 13) {
    if (length == 0) return;
    ShiftHistory();
    const std::string typed(ConsoleLines[1], strnlen(ConsoleLines[1], ConsoleLineSize));
    const bool known = Execute();
    TestRow("console line \"%s\" %s", typed.c_str(), known ? "ran" : "unknown");
    if (!known) {
      SetLine(0, "Unknown command");
      ShiftHistory();
    }
    if (g_lineDoneHook) g_lineDoneHook();
    return;
  }
  // At length 249 the terminator lands at index 250; beyond that, characters are dropped.
  if (length <= 249) {
    input[length] = static_cast<char>(character);
    input[length + 1] = '\0';
  }
}

// Copies the history line at ConsoleHistoryIndex into the input. The index is not moved on here,
// only put back to 1 when it is out of range or its line is empty; an empty line leaves the input
// unchanged.
void RecallHistory() {
  if (ConsoleHistoryIndex < 0 || ConsoleHistoryIndex >= ConsoleLineCount) ConsoleHistoryIndex = 1;
  if (ConsoleLines[ConsoleHistoryIndex][0] == '\0') {
    ConsoleHistoryIndex = 1;
    return;
  }
  // Index 0 is the input itself, and memcpy must not copy a line onto itself.
  if (ConsoleHistoryIndex != 0) std::memcpy(ConsoleLines[0], ConsoleLines[ConsoleHistoryIndex], ConsoleLineSize);
}


// Calling this twice without ResetTable would add the names again. The type codes must match the
// variables: int32_t settings such as BumpMapping use 0, uint8_t ones such as AmbientOcclusion use
// 2.
void RegisterAll() {
  AddVariable("disable_ai", 0, &cv::disable_ai);
  AddVariable("gravity", 2, &cv::gravity);
  AddVariable("phizik", 0, &cv::phizik);
  AddVariable("pers_move_check", 0, &cv::pers_move_check);
  AddVariable("pers_move", 0, &cv::pers_move);
  AddVariable("shadows", 2, &cv::shadows);
  AddVariable("smooth_shadows", 0, &SoftShadows);
  AddVariable("wave_trace", 0, &cv::wave_trace);
  AddVariable("addtool", 0, &cv::addtool);
  AddVariable("newtrace", 2, &cv::newtrace);
  AddVariable("movie", 0, &cv::movie);
  AddVariable("bump", 0, &BumpMapping);
  AddVariable("bump_level", 0, &LevelBumpMapping);
  AddVariable("debug", 2, &cv::debug);
  AddVariable("noclip", 2, &cv::noclip);
  AddVariable("portals", 2, &cv::portals);
  AddVariable("lod", 0, &cv::lod);
  AddVariable("wire", 2, &cv::wire);
  AddVariable("hudenable", 2, &cv::hudenable);
  AddVariable("vshaders", 0, &cv::vshaders);
  AddVariable("fps", 2, &cv::fps);
  AddVariable("drawpersons", 0, &cv::drawpersons);
  AddVariable("objshadows", 0, &ObjectShadows);
  AddVariable("calcsmoke", 2, &cv::calcsmoke);
  AddVariable("checksmoke", 2, &cv::checksmoke);
  AddVariable("drawsmoke", 2, &cv::drawsmoke);
  AddVariable("drawstatic", 2, &cv::drawstatic);
  AddVariable("drawnakmd", 2, &cv::drawnakmd);
  AddVariable("ps", 0, &cv::ps);
  AddVariable("person_bump_dist", 3, &cv::person_bump_dist);
  AddVariable("obj_bump_dist", 3, &cv::obj_bump_dist);
  AddVariable("selfshade", 0, &SelfShadowing);
  AddVariable("infbullets", 2, &cv::infbullets);
  AddVariable("occlude", 0, &OcclusionCulling);
  AddVariable("tween", 0, &cv::tween);
  AddVariable("hdr", 2, &cv::hdr);
  AddVariable("eyehdr", 2, &cv::eyehdr);
  AddVariable("parallax", 0, &ParallaxMapping);
  AddVariable("deffered", 2, &NewRendererSwitch);
  AddVariable("scissor", 2, &cv::scissor);
  AddVariable("mblur", 2, &cv::mblur);
  AddVariable("blurf", 0, &cv::blurf);
  AddVariable("aspect", 3, &cv::aspect);
  AddVariable("fov", 3, &cv::fov);
  AddVariable("wide", 2, &cv::wide);
  AddVariable("relief", 0, &cv::relief);
  AddVariable("relief2", 0, &cv::relief2);
  AddVariable("hdr_glow", 3, &cv::hdr_glow);
  AddVariable("hdr_mdl_glow", 3, &cv::hdr_mdl_glow);
  AddVariable("hdr_env_glow", 3, &cv::hdr_env_glow);
  AddVariable("hdr_spec", 3, &cv::hdr_spec);
  AddVariable("hdr_coeff", 3, &cv::hdr_coeff);
  AddVariable("hdr_max", 3, &cv::hdr_max);
  AddVariable("hdr_min", 3, &cv::hdr_min);
  AddVariable("hdr_up", 3, &cv::hdr_up);
  AddVariable("dof", 2, &cv::dof);
  AddVariable("dof_dist", 3, &cv::dof_dist);
  AddVariable("dof_size", 3, &cv::dof_size);
  AddVariable("dof_rad", 3, &cv::dof_rad);
  AddVariable("dof_falloff", 3, &cv::dof_falloff);
  AddVariable("hfog", 2, &cv::hfog);
  AddVariable("hfog_type", 2, &cv::hfog_type);
  AddVariable("hfog_y_start", 3, &cv::hfog_y_start);
  AddVariable("hfog_y_end", 3, &cv::hfog_y_end);
  AddVariable("hfog_dens", 3, &cv::hfog_dens);
  AddVariable("hfog_color", 4, &cv::hfog_color);
  AddVariable("fog", 2, &cv::fog);
  AddVariable("fog_def", 2, &cv::fog_def);
  AddVariable("fog_start", 3, &cv::fog_start);
  AddVariable("fog_end", 3, &cv::fog_end);
  AddVariable("EnvLrpSpd", 3, &cv::EnvLrpSpd);
  AddVariable("DEF_SUN_MULT", 3, &cv::DEF_SUN_MULT);
  AddVariable("DEF_LIGHT_MULT", 3, &cv::DEF_LIGHT_MULT);
  AddVariable("MH_AMBIENT_MUL", 3, &cv::MH_AMBIENT_MUL);
  AddVariable("nvis", 2, &cv::nvis);
  AddVariable("moon", 2, &cv::moon);
  AddVariable("dof_smooth", 3, &cv::dof_smooth);
  AddVariable("weaponbob", 2, &cv::weaponbob);
  AddVariable("overlay", 2, &cv::overlay);
  AddVariable("overlay_r", 3, &cv::overlay_r);
  AddVariable("overlay_g", 3, &cv::overlay_g);
  AddVariable("overlay_b", 3, &cv::overlay_b);
  AddVariable("overlay_v", 3, &cv::overlay_v);
  AddVariable("ao", 2, &AmbientOcclusion);
  AddVariable("slowmo", 2, &cv::slowmo);
  AddVariable("slowmomult", 3, &cv::slowmomult);
  AddVariable("blur", 2, &cv::blur);
  AddVariable("blur_size", 3, &cv::blur_size);
  AddVariable("AlphaSSDBIAS", 3, &cv::AlphaSSDBIAS);
  AddVariable("AlphaDBIAS", 3, &cv::AlphaDBIAS);
  AddVariable("zfar", 3, &cv::zfar);
  AddVariable("ZClip", 3, &cv::ZClip);
  AddVariable("znear", 3, &cv::znear);
  AddVariable("sunrays", 2, &cv::sunrays);
  AddVariable("sunrays_force", 3, &cv::sunrays_force);
  AddVariable("sunrays_len", 3, &cv::sunrays_len);
  AddVariable("light_disable_dist", 3, &cv::light_disable_dist);
  AddVariable("light_disable_spec", 3, &cv::light_disable_spec);
  AddVariable("ambient", 4, &cv::ambient);
  AddVariable("cube", 2, &cv::cube);
  AddVariable("Fog_Mask_Size", 3, &cv::Fog_Mask_Size);
  AddVariable("SKY_TONE_TEX_SIZE", 3, &cv::SKY_TONE_TEX_SIZE);
  AddVariable("SKY_TONE_TEX_ROT", 3, &cv::SKY_TONE_TEX_ROT);
  AddVariable("BackLight", 3, &cv::BackLight);
  AddVariable("lum_r", 3, &cv::lum_r);
  AddVariable("lum_g", 3, &cv::lum_g);
  AddVariable("lum_b", 3, &cv::lum_b);
  AddVariable("aa", 2, &cv::aa);
  AddVariable("aaw", 3, &cv::aaw);
  AddVariable("Difficult", 0, &cv::Difficult);
  AddVariable("grass", 0, &DrawVegetation);
  AddVariable("laser_edit", 2, &cv::laser_edit);
  AddVariable("DrawWorld", 0, &cv::DrawWorld);
  AddVariable("hal_emt", 2, &cv::hal_emt);
  AddVariable("sse", 0, &UseSse);
  AddVariable("hdr_glow_def", 3, &cv::hdr_glow);
  AddVariable("hdr_offset_def", 3, &cv::hdr_offset_def);
  AddVariable("ssdbias", 3, &cv::ssdbias);
  AddVariable("dbias", 3, &cv::dbias);
  AddVariable("nearclip", 3, &cv::nearclip);
  AddVariable("farclip", 3, &cv::farclip);
  AddVariable("psmcashe", 0, &cv::psmcashe);
  AddVariable("camera2pers", 0, &cv::camera2pers);
  AddVariable("sun_ssdbias", 3, &cv::sun_ssdbias);
  AddVariable("sun_dbias", 3, &cv::sun_dbias);
  AddVariable("drawmipmap", 0, &cv::drawmipmap);
  AddVariable("useao", 2, &cv::useao);
  AddVariable("disable_sun", 2, &cv::disable_sun);
  AddVariable("def_scissor", 2, &cv::def_scissor);
  AddVariable("def_stencil", 2, &cv::def_stencil);
  AddVariable("shade_type", 2, &cv::shade_type);
  AddVariable("cubemap", 2, &cv::cubemap);
  AddVariable("multicore", 2, &cv::multicore);
  AddVariable("instace", 2, &cv::instace);
  AddVariable("light_debug", 2, &cv::light_debug);
  AddVariable("hwskin", 2, &cv::hwskin);
  AddVariable("rain", 0, &cv::rain);
  AddVariable("nohints", 0, &cv::nohints);
  AddVariable("colorcorrect", 2, &cv::colorcorrect);
  AddVariable("trimesh", 2, &cv::trimesh);
  // The underscore is needed because static is a C++ keyword.
  AddVariable("static", 2, &cv::static_);
  AddVariable("nakmodel", 2, &cv::nakmodel);
  AddVariable("ragdoll", 2, &cv::ragdoll);
  AddVariable("contacts", 2, &cv::contacts);
  AddVariable("enabled", 2, &cv::enabled);
  AddVariable("persons", 2, &cv::persons);
  AddVariable("mover", 2, &cv::mover);
  AddVariable("scripts_update", 2, &cv::scripts_update);
  AddVariable("scripts_reload", 2, &cv::scripts_reload);
  AddVariable("gui", 2, &cv::gui);
  AddVariable("disablehero", 0, &cv::disablehero);
  AddCommand("reloadfx", nullptr);
  AddCommand("editor", CmdEditor);
  AddCommand("clear_snd_cashe", nullptr);
  AddCommand("get_snd_stats", nullptr);
  AddVariable("mult1", 3, &cv::mult1);
  AddVariable("mult2", 3, &cv::mult2);
  AddCommand("nx_vis", nullptr);
  AddCommand("nx_tm", nullptr);
  AddCommand("nx_act", nullptr);
  AddCommand("nx_actHW", nullptr);
  AddCommand("nx_cr", nullptr);
  AddCommand("nx_stats", nullptr);
  AddCommand("nx_trace_contacts", nullptr);
  AddCommand("nx_disable_raycast", nullptr);
  AddCommand("webdebug", CmdSwitch);
  AddCommand("edebug", CmdSwitch);
  AddCommand("aidebug", CmdSwitch);
  AddCommand("pdebug", CmdPdebug);
  AddCommand("aidistance", CmdAidistance);
  AddCommand("tracedebug", CmdSwitch);
  AddCommand("killer", CmdSwitch);
  AddCommand("draw_hp", CmdSwitch);
  AddCommand("draw_name", CmdSwitch);
  AddCommand("unvisible", CmdSwitch);
  AddCommand("time", CmdTime);
  AddCommand("ai", CmdAi);
  AddCommand("sdebug", CmdSwitch);
  AddCommand("profile", CmdProfile);
  AddVariable("ricohet", 2, &cv::ricohet);
  AddCommand("abreload", nullptr);
  AddVariable("d", 2, &NewRendererSwitch);
  AddCommand("pause", nullptr);
  AddCommand("res_info", CmdResInfo);
  AddCommand("set_element_pos", nullptr);
  AddCommand("finam", CmdFinam);
  AddVariable("god", 2, &cv::god);
  AddVariable("noclip", 2, &cv::noclip);
  AddVariable("speed", 0, &cv::speed);
  AddVariable("bugs", 2, &cv::bugs);
  // The test mode is asked once, here, so it must be settled before registration.
  if (TestModeOn()) AddCommand("testcapture", CmdTestCapture);
}

}  // namespace Console

// ---------------------------------------------------------------------------
// Command line.

void CheckCommandLineParams(const std::vector<std::string>& arguments) {
  // The program's own path (argument 0) is compared as well.
  for (const std::string& argument : arguments) {
    if (argument == "-loadlevel") LoadLevelFromCommandLine = 1;
    // "-debugmode" is accepted and has no effect.
  }

  StartLevelName.clear();
  StartLevelFileText.clear();
  std::string bytes;
  if (ConsoleReadDiskFile("startLevel.txt", bytes)) {
    // The name ends at a NUL byte; the line end and surrounding white space
    // are not part of it.
    bytes = bytes.substr(0, bytes.find('\0'));
    const char* space = " \t\r\n\v\f";
    const size_t first = bytes.find_first_not_of(space);
    if (first != std::string::npos) {
      // For "  lab1\r\n" first is 2 and the last kept index is 5, so 4 characters remain: "lab1".
      // A file of white space only leaves the name empty.
      StartLevelName = bytes.substr(first, bytes.find_last_not_of(space) - first + 1);
    }
  }
  // Keeps the name as read, even when the check below finds no such resource and clears
  // StartLevelName.
  StartLevelFileText = StartLevelName;
  if (!ConsoleResourceExists(StartLevelName)) StartLevelName.clear();
}
