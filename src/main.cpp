// The engine program: hands its arguments to the window-system layer, reads
// the tool switches and runs the entry.
#include "app/WinMain.h"
#include "editor/Tools.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  if (!ReadToolSwitches(argc, argv)) return 2;
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(GetCommandLineA()), SW_SHOWDEFAULT);
}
