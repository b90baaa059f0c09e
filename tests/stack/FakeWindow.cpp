/*
 * Implements the fake panel's control factories and the fake window's scripted questions and
 * command-list edits. Each Add method builds a fake control, sets its text and bounds, and passes
 * it to Add, which keeps ownership in the panel and returns a reference valid until Clear. Each
 * question is recorded before its answer is taken from the front of its queue, so an unexpected
 * question still shows in the record. List edits check the index with gtest ASSERTs, which return
 * early and leave Lines unchanged when out of range.
 */
#include "stack/FakeWindow.h"

#include <gtest/gtest.h>

namespace tarvel::test {

// Messages points into controls_, so both are emptied together; references from earlier Add calls
// dangle afterwards.
void TFakePanel::Clear() {
  controls_.clear();
  Messages.clear();
  ++ClearCount;
}

// Width comes from TextWidth at 6 px per character, so "Size" is 24 by 13 px.
ILabel& TFakePanel::AddLabel(int x, int y, std::string_view text) {
  auto label = std::make_unique<TFakeLabel>();
  label->SetText(text);
  label->SetBounds({x, y, TextWidth(text), kLabelHeight});
  return Add(std::move(label));
}

INumberEdit& TFakePanel::AddNumberEdit(const TRect& bounds) {
  auto edit = std::make_unique<TFakeNumberEdit>();
  edit->SetBounds(bounds);
  return Add(std::move(edit));
}

// Text width plus 17 px, so "Mirror" is 36 + 17 = 53 px wide.
ICheckBox& TFakePanel::AddCheckBox(int x, int y, std::string_view text) {
  auto box = std::make_unique<TFakeCheckBox>();
  box->Text = text;
  box->SetBounds({x, y, TextWidth(text) + 17, kLabelHeight});
  return Add(std::move(box));
}

IRadioButton& TFakePanel::AddRadioButton(int x, int y, std::string_view text, int group) {
  auto radio = std::make_unique<TFakeRadioButton>();
  radio->Text = text;
  radio->Group = group;
  radio->SetBounds({x, y, TextWidth(text) + 17, kLabelHeight});
  return Add(std::move(radio));
}

IButton& TFakePanel::AddButton(const TRect& bounds, std::string_view text) {
  auto button = std::make_unique<TFakeButton>();
  button->Text = text;
  button->SetBounds(bounds);
  return Add(std::move(button));
}

ITextLine& TFakePanel::AddTextLine(const TRect& bounds, std::string_view text) {
  auto line = std::make_unique<TFakeTextLine>();
  line->SetText(text);
  line->SetBounds(bounds);
  return Add(std::move(line));
}

// No bounds are set; the line is listed both in Messages and in the controls.
ITextLine& TFakePanel::AddMessage(std::string_view text) {
  auto line = std::make_unique<TFakeTextLine>();
  line->SetText(text);
  Messages.push_back(line.get());
  return Add(std::move(line));
}

ICurvePreview& TFakePanel::AddCurvePreview(const TRect& bounds) {
  auto preview = std::make_unique<TFakeCurvePreview>();
  preview->SetBounds(bounds);
  return Add(std::move(preview));
}

// An empty queue fails the test and answers false, which is No.
bool TFakeWindow::AskWarning(std::string_view text) {
  Warnings.emplace_back(text);
  if (WarningAnswers.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
  const bool answer = WarningAnswers.front();
  WarningAnswers.pop_front();
  return answer;
}

// Shares the Warnings record with AskWarning; an empty queue answers Cancel.
TAnswer TFakeWindow::AskYesNoCancel(std::string_view text) {
  Warnings.emplace_back(text);
  if (YesNoCancelAnswers.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return TAnswer::Cancel;
  }
  const TAnswer answer = YesNoCancelAnswers.front();
  YesNoCancelAnswers.pop_front();
  return answer;
}

TAddMode TFakeWindow::AskAddMode() {
  ++AddModeQuestions;
  if (AddModeAnswers.empty()) {
    ADD_FAILURE() << "unexpected \"Add command in stack\" dialog";
    return TAddMode::Cancel;
  }
  const TAddMode answer = AddModeAnswers.front();
  AddModeAnswers.pop_front();
  return answer;
}

// A queued nullopt scripts a cancelled dialog, the same result an empty queue gives after its
// failure.
std::optional<std::string> TFakeWindow::AskMorphName(const TMorphNameRequest& request) {
  MorphRequests.push_back(request);
  if (MorphNameAnswers.empty()) {
    ADD_FAILURE() << "unexpected morph name dialog for " << request.Proposed;
    return std::nullopt;
  }
  std::optional<std::string> answer = MorphNameAnswers.front();
  MorphNameAnswers.pop_front();
  return answer;
}

// Index may equal the size, which appends.
void TFakeWindow::ListInsert(int index, std::string_view text) {
  ASSERT_GE(index, 0);
  ASSERT_LE(index, static_cast<int>(Lines.size()));
  Lines.insert(Lines.begin() + index, std::string(text));
}

// Unlike ListInsert, the index must be below the size.
void TFakeWindow::ListRemove(int index) {
  ASSERT_GE(index, 0);
  ASSERT_LT(index, static_cast<int>(Lines.size()));
  Lines.erase(Lines.begin() + index);
}

void TFakeWindow::ListSetText(int index, std::string_view text) {
  ASSERT_GE(index, 0);
  ASSERT_LT(index, static_cast<int>(Lines.size()));
  Lines[static_cast<std::size_t>(index)] = text;
}

}  // namespace tarvel::test
