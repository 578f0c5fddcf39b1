// Drawing of the modal dialogs: an SDL2 window with an OpenGL 3.3 core
// context of its own and a Dear ImGui context, one frame per loop turn.
// Controls are placed at their template positions (dialog units scaled to
// pixels); the user's actions are handed back to the dialog mechanism.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/dialogs_internal.h"

namespace dialogs {

// Everything one open dialog window owns, plus the context that was current before it. The null
// and false defaults matter: OpenRenderer fills the fields step by step, and on a failure Release
// frees just what has been set so far.
struct Renderer {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ImGuiContext* imgui = nullptr;
  // Borrowed, not owned: these two are made current again on closing and are never destroyed here.
  SDL_Window* previousWindow = nullptr;
  SDL_GLContext previousContext = nullptr;
  Uint32 windowId = 0;
  // Window size in pixels, fixed when the renderer opens; the SDL window is created without the
  // resizable flag, so DrawFrame reuses it unchanged.
  int width = 0;
  int height = 0;
  bool backendsReady = false;
  std::string caption;  // the title shown
};

namespace {

const char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 14.0f;

// The dialog's font into an atlas (the default font when the file is missing).
void AddDialogFont(ImGuiIO& io);

// Latin with Latin-1 and Latin Extended-A (Polish letters), and Cyrillic.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0400, 0x052F, 0x2010, 0x205E, 0};

// Gives the window an event belongs to, or 0 for kinds not listed, such as SDL_QUIT. SDL window
// ids start at 1, so 0 never matches the dialog and DrawFrame passes those events on.
Uint32 EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

void AddDialogFont(ImGuiIO& io) {
  // Opening the file first tests that it is readable, because ImGui asserts when asked to load a
  // font file it cannot open.
  if (FILE* f = std::fopen(kFontPath, "rb")) {
    std::fclose(f);
    // ImGui keeps the pointer to the glyph ranges until the atlas is built, so the table must have
    // static lifetime.
    io.Fonts->AddFontFromFileTTF(kFontPath, kFontSize, nullptr, kGlyphRanges);
  }
  // Checking the atlas rather than the file also covers a font that was found but did not load.
  // Afterwards there is at least one font, which MeasureLabels relies on when it takes the first.
  if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
}

// A one-line label drawn at the scale that fits its control.
void ScaledLabel(const Control& c, const std::function<void()>& draw) {
  const float room = LabelRoom(c, ImGui::GetFontSize());
  const float scale = room > 0.0f ? LabelScale(ImGui::CalcTextSize(c.text.c_str()).x, room) : 1.0f;
  // The scale belongs to the whole ImGui window, so it is set back to 1 right after drawing;
  // otherwise later controls would shrink too, and their text would be measured at the wrong size.
  ImGui::SetWindowFontScale(scale);
  draw();
  ImGui::SetWindowFontScale(1.0f);
}

// Frees a renderer, complete or half built, in reverse order of creation. The backends go first,
// while their ImGui context and the dialog's GL context still exist, since shutting them down
// deletes GL objects in the current context.
void Release(Renderer* r) {
  if (r->imgui) {
    ImGui::SetCurrentContext(r->imgui);
    if (r->backendsReady) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(r->imgui);
  }
  if (r->context) SDL_GL_DeleteContext(r->context);
  if (r->window) SDL_DestroyWindow(r->window);
  // Give the context that was current before (the device layer's, if any) back.
  if (r->previousContext) SDL_GL_MakeCurrent(r->previousWindow, r->previousContext);
  delete r;
}

}  // namespace

Renderer* OpenRenderer(const Dialog& dialog) {
  // Has to come before SDL's video start, which also starts its event system: without the hint SDL
  // would catch SIGINT and SIGTERM and turn them into SDL_QUIT events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "dialog: SDL video could not start: %s\n", SDL_GetError());
    return nullptr;
  }
  auto* r = new Renderer;
  // Read before the window and context are made, because SDL_GL_CreateContext makes the new
  // context current and the old one could no longer be found.
  r->previousWindow = SDL_GL_GetCurrentWindow();
  r->previousContext = SDL_GL_GetCurrentContext();
  r->width = static_cast<int>(dialog.source->cx * kUnitX);
  r->height = static_cast<int>(dialog.source->cy * kUnitY);
  r->caption = dialog.caption;
  const char* caption = r->caption.empty() ? " " : r->caption.c_str();
  r->window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, r->width, r->height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (!r->window) {
    std::fprintf(stderr, "dialog: no window: %s\n", SDL_GetError());
    Release(r);
    return nullptr;
  }
  r->windowId = SDL_GetWindowID(r->window);

  // The context attributes are shared SDL state: set ours for this context
  // only and put the others' back.
  int major = 0, minor = 0, profile = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  r->context = SDL_GL_CreateContext(r->window);
  // Put back before the result is checked, so the failure path leaves the shared attributes
  // restored as well.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
  if (!r->context) {
    std::fprintf(stderr, "dialog: no OpenGL 3.3 context: %s\n", SDL_GetError());
    Release(r);
    return nullptr;
  }
  SDL_GL_MakeCurrent(r->window, r->context);
  SDL_GL_SetSwapInterval(0);  // the loop paces itself

  IMGUI_CHECKVERSION();
  r->imgui = ImGui::CreateContext();
  // CreateContext does not switch away from an ImGui context that is already current, so the new
  // one is selected explicitly before its settings are touched.
  ImGui::SetCurrentContext(r->imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no settings file next to the game
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  AddDialogFont(io);
  if (!ImGui_ImplSDL2_InitForOpenGL(r->window, r->context)) {
    Release(r);
    return nullptr;
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    // backendsReady is still false here, so Release would skip both backends; the SDL one, already
    // started, is shut down by hand.
    ImGui_ImplSDL2_Shutdown();
    Release(r);
    return nullptr;
  }
  r->backendsReady = true;
  return r;
}

// Runs one frame: sorts the pending events, draws each visible control from its present state and
// returns the vertex count. The dialog is const, so input only appends to actions, and a control
// shows a new value once the dialog itself has changed. A non-null nonBackgroundPixels asks for a
// read-back of the frame.
int DrawFrame(Renderer* r, const Dialog& dialog, std::vector<UserAction>& actions, int* nonBackgroundPixels) {
  // Both contexts are selected again every frame, since code that runs between frames may have
  // made others current.
  SDL_GL_MakeCurrent(r->window, r->context);
  ImGui::SetCurrentContext(r->imgui);
  if (dialog.caption != r->caption) {
    r->caption = dialog.caption;
    SDL_SetWindowTitle(r->window, r->caption.empty() ? " " : r->caption.c_str());
  }

  // Events of this window go to ImGui; those of other windows are put back
  // for the window layer.
  std::vector<SDL_Event> others;
  SDL_Event e;
  // The queue is emptied completely before foreign events are pushed back; pushing inside the loop
  // would make SDL_PollEvent return them again without end.
  while (SDL_PollEvent(&e)) {
    if (EventWindowId(e) != r->windowId) {
      others.push_back(e);
      continue;
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
      actions.push_back({UserAction::CloseRequest, IDCANCEL, 0, {}});
      continue;
    }
    // Key repeats are ignored, so holding Escape asks to close once. Unlike the window's close
    // event, the key press still goes on to ImGui.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat)
      actions.push_back({UserAction::CloseRequest, IDCANCEL, 0, {}});
    ImGui_ImplSDL2_ProcessEvent(&e);
  }
  for (SDL_Event& other : others) SDL_PushEvent(&other);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(r->width), static_cast<float>(r->height)));
  ImGui::Begin("##dialog", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Draw list calls take screen coordinates while SetCursorPos takes window ones, so the group box
  // adds this origin to what it draws directly.
  const ImVec2 origin = ImGui::GetWindowPos();
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const Control& c = dialog.controls[i];
    if (!c.visible) continue;
    const float x = c.x * kUnitX, y = c.y * kUnitY;
    const float w = c.cx * kUnitX, h = c.cy * kUnitY;
    // The index serves as ImGui id because control ids can repeat (-1 for labels) and fixed labels
    // such as "##combo" would clash. Hidden controls are skipped before this push, which keeps the
    // push and pop calls paired.
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorPos(ImVec2(x, y));
    ImGui::BeginDisabled(!c.enabled);
    switch (c.kind) {
      case DLGC_STATIC:
        if (LabelRoom(c, ImGui::GetFontSize()) > 0.0f) {
          ScaledLabel(c, [&] { ImGui::TextUnformatted(c.text.c_str()); });
        } else {
          ImGui::PushTextWrapPos(x + w);
          ImGui::TextUnformatted(c.text.c_str());
          ImGui::PopTextWrapPos();
        }
        break;
      case DLGC_GROUPBOX: {
        // The frame's top edge lies half a text line down, 7 pixels for a 14-pixel font, so that
        // the caption sits across it.
        const float half = ImGui::GetFontSize() * 0.5f;
        draw->AddRect(ImVec2(origin.x + x, origin.y + y + half), ImVec2(origin.x + x + w, origin.y + y + h),
                      ImGui::GetColorU32(ImGuiCol_Border));
        ImGui::SetCursorPos(ImVec2(x + 6.0f, y));
        ScaledLabel(c, [&] {
          const ImVec2 size = ImGui::CalcTextSize(c.text.c_str());
          const ImVec2 at(origin.x + x + 4.0f, origin.y + y);
          // Paints the background over the frame line behind the caption, with 2 pixels to spare
          // on each side: a 50-pixel text runs from x + 6 to x + 56, the rectangle from x + 4 to x
          // + 58. The size is measured inside the callback so that it includes the label's scale.
          draw->AddRectFilled(at, ImVec2(at.x + size.x + 4.0f, at.y + size.y),
                              ImGui::GetColorU32(ImGuiCol_WindowBg));
          ImGui::TextUnformatted(c.text.c_str());
        });
        break;
      }
      case DLGC_BUTTON:
        if (ImGui::Button(c.text.c_str(), ImVec2(w, h))) actions.push_back({UserAction::Click, c.id, 0, {}});
        break;
      case DLGC_CHECKBOX: {
        bool checked = c.check != 0;
        bool changed = false;
        ScaledLabel(c, [&] { changed = ImGui::Checkbox(c.text.c_str(), &checked); });
        if (changed) actions.push_back({UserAction::Check, c.id, checked ? 1 : 0, {}});
        break;
      }
      case DLGC_COMBOBOX: {
        ImGui::SetNextItemWidth(w);
        // A selection of -1, or one past the end of the list, shows an empty field instead of
        // indexing items.
        const bool valid = c.selection >= 0 && static_cast<size_t>(c.selection) < c.items.size();
        const char* shown = valid ? c.items[c.selection].c_str() : "";
        // The shown entry is drawn smaller when it is wider than the field
        // leaves it beside the arrow (the open list keeps the full size).
        const ImGuiStyle& style = ImGui::GetStyle();
        // The arrow is a square of the frame's height, and the text has padding on both sides.
        // With a 14-pixel font and ImGui's default padding of 4 by 3, a 120-pixel field leaves 120
        // - 20 - 8 = 92.
        const float room = w - ImGui::GetFrameHeight() - 2.0f * style.FramePadding.x;
        ImGui::SetWindowFontScale(LabelScale(ImGui::CalcTextSize(shown).x, room));
        const bool open = ImGui::BeginCombo("##combo", shown);
        ImGui::SetWindowFontScale(1.0f);
        if (open) {
          for (size_t k = 0; k < c.items.size(); ++k) {
            ImGui::PushID(static_cast<int>(k));
            // Clicking the entry that is already selected also adds a Select action.
            if (ImGui::Selectable(c.items[k].c_str(), static_cast<int>(k) == c.selection))
              actions.push_back({UserAction::Select, c.id, static_cast<int>(k), {}});
            ImGui::PopID();
          }
          ImGui::EndCombo();
        }
        break;
      }
      case DLGC_TRACKBAR: {
        ImGui::SetNextItemWidth(w);
        int position = c.position;
        // True on each frame in which the value changes, so a single drag can yield several
        // Trackbar actions.
        if (ImGui::SliderInt("##trackbar", &position, c.rangeMin, c.rangeMax))
          actions.push_back({UserAction::Trackbar, c.id, position, {}});
        break;
      }
      case DLGC_EDIT: {
        ImGui::SetNextItemWidth(w);
        char buffer[256];
        // Refilled from the control every frame; this does not undo typing, because ImGui keeps
        // its own copy of the text while the field is active.
        std::snprintf(buffer, sizeof buffer, "%s", c.text.c_str());
        if (ImGui::InputText("##edit", buffer, sizeof buffer))
          actions.push_back({UserAction::Text, c.id, 0, buffer});
        break;
      }
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::End();
  ImGui::Render();

  int fw = 0, fh = 0;
  // The drawable size is in pixels and can differ from the window size on high-density displays,
  // so the viewport uses it rather than width and height.
  SDL_GL_GetDrawableSize(r->window, &fw, &fh);
  glViewport(0, 0, fw, fh);
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(bg.x, bg.y, bg.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImDrawData* data = ImGui::GetDrawData();
  ImGui_ImplOpenGL3_RenderDrawData(data);
  if (nonBackgroundPixels && fw > 0 && fh > 0) {
    // Pixels that differ from the window's background (the drawn controls).
    std::vector<unsigned char> pixels(static_cast<size_t>(fw) * fh * 4);
    // Read before the swap, after which the back buffer's contents are undefined.
    glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // glReadPixels returns the bottom row first, so the last row's first pixel is the window's top
    // left corner, taken as the background colour. For 400 by 300 pixels that is byte 299 * 400 *
    // 4 = 478400. The comparison covers three bytes and leaves out alpha.
    const unsigned char* corner = &pixels[(static_cast<size_t>(fh) - 1) * fw * 4];
    int count = 0;
    for (size_t p = 0; p < pixels.size(); p += 4)
      if (std::memcmp(&pixels[p], corner, 3) != 0) ++count;
    *nonBackgroundPixels = count;
  }
  SDL_GL_SwapWindow(r->window);
  return data ? data->TotalVtxCount : 0;
}

void CloseRenderer(Renderer* renderer) {
  if (renderer) Release(renderer);
}

// Only ever shrinks: text that fits, or a control without room, gets 1. A 120-pixel text in 90
// pixels gets 0.75, unless kMinLabelScale is larger; at that floor the text may still be wider
// than its room.
float LabelScale(float textWidth, float room) {
  if (!(textWidth > room) || room <= 0.0f) return 1.0f;
  return std::max(kMinLabelScale, room / textWidth);
}

// Width in pixels that a label may take on one line, or 0 when it is not scaled to fit: push
// buttons, combo boxes, trackbars, edits and static texts at least two font heights tall, which
// DrawFrame wraps instead.
float LabelRoom(const Control& c, float fontSize) {
  const float w = c.cx * kUnitX, h = c.cy * kUnitY;
  // One line of the dialog's font (with the frame a check box's square has).
  const bool oneLine = h < 2.0f * fontSize;
  switch (c.kind) {
    case DLGC_STATIC: return oneLine ? w : 0.0f;
    // With a 14-pixel font the square takes 14 + 6 = 20 pixels and the gap 4, so a 100-pixel check
    // box leaves 76 for its text.
    case DLGC_CHECKBOX: return w - (fontSize + 2.0f * 3.0f) - 4.0f;  // the square and the gap after it
    case DLGC_GROUPBOX: return w - 12.0f;
    default: return 0.0f;
  }
}

// Measures the labels in a temporary ImGui context, so it needs neither a window nor an open
// renderer. It loads the same font and uses the same LabelRoom and LabelScale as the drawing,
// which keeps the reported figures in step with it.
std::vector<LabelFit> MeasureLabels(const Dialog& dialog) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  AddDialogFont(io);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);  // builds the atlas: sizes need no GL
  ImFont* font = io.Fonts->Fonts[0];
  std::vector<LabelFit> fits;
  for (const Control& c : dialog.controls) {
    if (!c.visible || c.text.empty()) continue;
    const float room = LabelRoom(c, font->FontSize);
    // Leaves out the controls whose text is not scaled through LabelRoom.
    if (room <= 0.0f) continue;
    // The huge maximum width and the wrap width of 0 give the full length of the text, neither cut
    // nor wrapped.
    const float width = font->CalcTextSizeA(font->FontSize, 1e9f, 0.0f, c.text.c_str()).x;
    fits.push_back({c.id, c.text, width, LabelScale(width, room), room});
  }
  // Also frees the font atlas the context owns, so font must not be used beyond this point; the
  // fits hold their own copies of the texts. The caller's context, possibly null, is then made
  // current again.
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
  return fits;
}

}  // namespace dialogs
