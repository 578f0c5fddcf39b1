/*
 * Keeps its rows as names of text widgets and looks each one up in the widget manager when needed,
 * so a row destroyed elsewhere is skipped. Draw paints nothing itself: it scrolls, places and
 * colours the row widgets, which DrawChildren then draws, and it handles the click last. AddRow
 * and RemoveRow change the name list and the widgets together.
 */
#include "scripts/interface/SIListBox.h"

#include <algorithm>
#include <cstdio>

#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SIXml.h"
#include "device/Font.h"

SIListBox::SIListBox(const std::string& name, SIInterfaceElement* parent)
    : SIInterfaceElement(kSIListBox, name, parent) {
  SetFont(0);
}

SIListBox::SIListBox() : SIInterfaceElement(kSIListBox, std::string(), nullptr) {
  selectedColor = SIColor();
}

// The requested number is kept even when the font falls back to MainFont; AddRow hands that number
// to new rows.
void SIListBox::SetFont(int number) {
  fontNumber = number;
  font = (number >= 0 && number < kFontCacheSize && FontCache[number]) ? FontCache[number] : MainFont;
}

void SIListBox::SetSelected(int index) {
  selected = (index >= 0 && index < static_cast<int>(rows.size())) ? index : 0;
}

int SIListBox::FindRow(const std::u16string& t) const {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    SIInterfaceElement* e = manager->Lookup(rows[i], -1);
    if (e && (e->type == kSIStaticText || e->type == kSITextEdit) && static_cast<SIStaticText*>(e)->text == t)
      return static_cast<int>(i);
  }
  return -1;
}

std::u16string SIListBox::GetRowText(int index) const {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager || index < 0 || index >= static_cast<int>(rows.size())) return std::u16string();
  SIInterfaceElement* e = manager->Lookup(rows[static_cast<size_t>(index)], -1);
  if (!e || (e->type != kSIStaticText && e->type != kSITextEdit)) return std::u16string();
  return static_cast<SIStaticText*>(e)->text;
}

std::string SIListBox::MakeRowName() const { return FirstFreeStaticName(name, rows); }

void SIListBox::AddRow(const std::u16string& t) {
  // Rows are found by their text, so a text already in the list is not added again.
  if (FindRow(t) != -1 || rows.size() >= kSIMaxListEntries) return;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  const std::string rowName = MakeRowName();
  if (manager->Lookup(rowName, -1)) return;  // the name belongs to another widget
  rows.push_back(rowName);
  SIStaticText* row = new SIStaticText(rowName, std::string(), -1);
  // SetParent registers the row, which the lookups by name depend on, and makes the box its owner.
  row->SetParent(this);
  row->SetFont(fontNumber);
  row->SetMetricsMode(metricsMode);
  row->SetRenderTarget(renderTarget);
  row->SetRenderQueue(renderQueue);
  row->SetText(t);
}

void SIListBox::RemoveRow(int index) {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager || index < 0 || index >= static_cast<int>(rows.size())) return;
  const std::string rowName = rows[static_cast<size_t>(index)];
  if (!manager->Lookup(rowName, -1)) return;
  manager->DeleteElementNow(rowName);
  rows.erase(rows.begin() + index);
  // The selection is an index and does not follow its row: with row 2 of three selected, removing
  // any row leaves index 2 out of range and selects 0.
  SetSelected(selected);
}

void SIListBox::RemoveRowByText(const std::u16string& t) {
  const int index = FindRow(t);
  if (index != -1) RemoveRow(index);
}

void SIListBox::Scroll(int by) {
  const int last = std::max(0, static_cast<int>(rows.size()) - 1);
  firstRow = std::clamp(firstRow + by, 0, last);
}

void SIListBox::Draw(float) {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  const MouseEvent mouse = GetNormalisedMouseState();
  const bool over = IsMouseOver() && acceptsInput;
  // The wheel scrolls the rows while the cursor is over the box.
  if (over && (mouse.wheelUp || mouse.wheelDown)) Scroll(mouse.wheelDown ? 1 : -1);
  if (firstRow >= static_cast<int>(rows.size())) firstRow = 0;
  float y = 0.0f;
  for (size_t i = 0; i < rows.size(); ++i) {
    SIInterfaceElement* row = manager->Lookup(rows[i], -1);
    if (!row || row->parent != this) continue;
    // Hidden and recoloured first, so that rows scrolled out or no longer selected lose what the
    // last frame gave them.
    row->SetVisible(false);
    row->SetColor(color);
    if (static_cast<int>(i) < firstRow) continue;
    if (rect.y2 >= y) {
      row->SetVisible(true);
      row->SetRect(0.0f, y, 1.0f, y + rowHeight);
      if (static_cast<int>(i) == selected) row->SetColor(selectedColor);
      y += rowHeight;
    }
  }
  if (selectable && mouse.b1Click && over) {
    // The height of one row on the screen: a box 0.5 high with rowHeight 0.1 has rows of 0.05.
    const float h = (absRect.y2 - absRect.y1) * rowHeight;
    for (int i = 0; i + firstRow < static_cast<int>(rows.size()); ++i) {
      const float top = absRect.y1 + h * i;
      if (top < mouse.posY && mouse.posY < top + h) {
        selected = i + firstRow;
        break;
      }
    }
    // Called for a click anywhere in the box, also below the last row, where the selection stays
    // as it was.
    if (eventCallback) eventCallback(this, kSIEventClickEnded);
  }
}
