// The undo history of a 10-line stack on a generated figure of a million vertices that holds a
// whole-figure sculpt, after 100 parameter edits, each a step of its own: the bytes the history
// holds (the stack's stored bytes, views included, beside them), and the time of an edit with its
// step against the time of the same edit's command alone, in the same run.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "commands/Sculpt.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"
#include "mesh/SafeFile.h"
#include "stack/QuietWindow.h"
#include "stack/StackController.h"
#include "stack/StackMng.h"
#include "stack/UndoHistory.h"

namespace {

using namespace tarvel;
using tarvel::bench::GeneratedFigure;

constexpr long kVertices = 1000000;
constexpr int kEdits = 100;

struct TChooser : ISculptFileChooser {
  std::string File;
  std::optional<std::string> ChooseSculptFile(const std::string&) override { return File; }
};

// The figure moved a little, as "v " lines.
std::string WriteSculpt(const std::string& figure) {
  TObjData mesh;
  LoadFromObj(mesh, figure);
  const std::string name = figure.substr(0, figure.size() - 4) + "-history-sculpt.obj";
  TSafeFileWriter out(name);
  std::string text;
  char buf[128];
  for (const TObjVertex& v : mesh.Vertices) {
    std::snprintf(buf, sizeof buf, "v %.6f %.6f %.6f\n", v.X + 0.001, v.Y, v.Z);
    text += buf;
  }
  out.Write(text);
  out.Commit();
  return name;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::size_t StoredBytes(const TStackMng& stack) {
  TObjectStream s;
  s.Put(stack);
  return static_cast<std::size_t>(s.Size());
}

// The index-th numeric edit of the current command's controls.
INumberEdit& Edit(TQuietWindow& window, std::size_t index) {
  for (std::size_t i = 0; i < window.Controls().Count(); ++i)
    if (auto* e = dynamic_cast<INumberEdit*>(&window.Controls().Control(i)))
      if (index-- == 0) return *e;
  throw std::runtime_error("the command has too few numeric edits");
}

}  // namespace

int main() {
  const std::string& figure = GeneratedFigure(kVertices);
  const std::string sculpt = WriteSculpt(figure);
  TQuietWindow window(nullptr);
  TStackController c(window);
  c.Live().AddObjFile(figure);
  const TStackTarget& target = *FindStackTarget(1);
  c.NewStack(target);
  TChooser chooser;
  chooser.File = sculpt;
  c.Stack()->SculptChooser = &chooser;
  // 0 initial, 1 select all, 2 sculpt, 3 .. 9 transforms; the last a translate.
  const std::int32_t kinds[] = {7, TSCUseSculpt::kCommandId, 102, 103, 101, 102, 103, 100, 101};
  for (const std::int32_t id : kinds) c.AddCommand(*target.FindDescriptor(id));
  c.Stack()->SculptChooser = nullptr;
  const std::size_t stack = StoredBytes(*c.Stack());
  const std::size_t start = c.History().Bytes();

  // 100 edits through the translate's three edits in turn: each a step of its own.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kEdits; ++i) {
    INumberEdit& e = Edit(window, static_cast<std::size_t>(i % 3));
    e.SetValue(0.001 * (i + 1));
    e.Changed();
  }
  const std::size_t history = c.History().Bytes();
  const double withHistory = Ms(std::chrono::steady_clock::now() - t0);

  // The same edits given to the command alone, without the controller and its history.
  TStackCommand& translate = *c.SelectedCommand();
  const auto t1 = std::chrono::steady_clock::now();
  for (int i = 0; i < kEdits; ++i) {
    INumberEdit& e = Edit(window, static_cast<std::size_t>(i % 3));
    e.SetValue(0.002 * (i + 1));
    translate.ControlChanged(e);
  }
  const double alone = Ms(std::chrono::steady_clock::now() - t1);

  std::printf("Undo history, %ld vertices, %d lines with a whole-figure sculpt, %d edits:\n",
              kVertices, c.Stack()->Count(), kEdits);
  std::printf("  the stack's stored bytes            %12zu\n", stack);
  std::printf("  history at the start                %12zu\n", start);
  std::printf("  history after the edits             %12zu (%zu steps)\n", history,
              c.History().StateCount() - 1);
  std::printf("  growth over the edits               %9.3f MB\n",
              (static_cast<double>(history) - static_cast<double>(start)) / 1e6);
  std::printf("  ratio history / stack               %12.3f\n",
              static_cast<double>(history) / static_cast<double>(stack));
  std::printf("  %d edits with their steps           %9.1f ms\n", kEdits, withHistory);
  std::printf("  the same edits, command alone       %9.1f ms\n", alone);
  std::printf("  ratio with steps / alone            %12.2f\n",
              alone > 0 ? withHistory / alone : 0);
  return history < 50u * 1000 * 1000 ? 0 : 1;
}
