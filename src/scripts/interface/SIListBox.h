// A vertical list of text rows with one selected row: the rows are static
// texts the list box creates as its children and lays out with a fixed row
// height; a click selects the row under the cursor, the mouse wheel scrolls.
#pragma once

#include <string>
#include <vector>

#include "scripts/interface/SIInterfaceElement.h"

class Font;

class SIListBox : public SIInterfaceElement {
 public:
  SIListBox(const std::string& name, SIInterfaceElement* parent);
  SIListBox();
  void Draw(float dt) override;

  void SetFont(int number);
  void SetSelected(int index);
  int FindRow(const std::u16string& text) const;
  std::u16string GetRowText(int index) const;
  void AddRow(const std::u16string& text);
  void RemoveRow(int index);
  void RemoveRowByText(const std::u16string& text);
  std::string MakeRowName() const;
  // First row shown; the wheel moves it by one row per notch.
  void Scroll(int rows);

  bool selectable = true;
  int32_t fontNumber = 0;
  Font* font = nullptr;
  float rowHeight = 0.0f;
  int32_t selected = 0;
  SIColor selectedColor{255.0f, 255.0f, 0.0f, 0.0f};
  std::vector<std::string> rows;
  int32_t firstRow = 0;
};
