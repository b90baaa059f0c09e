/*
 * Builds the labelled numeric edits of a parameter panel. Both public factories pass their own
 * step to one helper, which places the label, lines the edit up on the shared column, and sets the
 * edit's decimals, step, tag and handler.
 */
#include "stack/ParamPanel.h"

#include <algorithm>

namespace tarvel {

namespace {

INumberEdit& LabelledEdit(IParamPanel& panel, int x, int y, int& column, std::string_view label,
                          double step, TStackCommand* tag, const TChangeHandler& onChange) {
  ILabel& l = panel.AddLabel(x, y, label);
  const TRect lb = l.Bounds();
  // For example, a label ending at x=80 with column 60 puts the edit at 83 and raises column to
  // 83. A later, shorter label still starts its edit at 83.
  const int left = std::max(lb.Right() + 3, column);
  column = left;
  const int height = panel.EditHeight();
  // With a label at top 10, height 13, and an edit height of 21: 10 + 6 - 10 gives the edit a top
  // of 6.
  const int top = lb.Top + lb.Height / 2 - height / 2;
  INumberEdit& edit = panel.AddNumberEdit({left, top, 70, height});
  edit.SetDecimals(4);
  edit.SetStep(step);
  edit.Tag = tag;
  edit.OnChange = onChange;
  return edit;
}

}  // namespace

INumberEdit& CoordinateEdit(IParamPanel& panel, int x, int y, int& column, std::string_view label,
                            TStackCommand* tag, const TChangeHandler& onChange) {
  return LabelledEdit(panel, x, y, column, label, kCoordinateStep, tag, onChange);
}

INumberEdit& RatioEdit(IParamPanel& panel, int x, int y, int& column, std::string_view label,
                       TStackCommand* tag, const TChangeHandler& onChange) {
  return LabelledEdit(panel, x, y, column, label, 0.01, tag, onChange);
}

}  // namespace tarvel
