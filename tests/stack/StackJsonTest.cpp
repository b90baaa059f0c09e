/*
 * Tests the JSON form of stacks. Every command kind's name must map back to its id, and every
 * field a kind walks must change its stored bytes. Stacks must also survive the trip from stack
 * file to JSON and back byte for byte, under a German locale and after editing in the controller.
 * TScramble is a reading ICommandFields visitor that records the keys walked and changes either
 * every field or only one, so a field that is walked but not stored shows up as unchanged bytes.
 * Other tests check a hand-written recipe, the guide's list of kinds and keys, the exact messages
 * for bad JSON, and that a failed load leaves the open stack alone.
 */
#include "stack/StackJson.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "commands/Kinds.h"
#include "commands/Sculpt.h"
#include "commands/Transforms.h"
#include "stack/CommandFields.h"
#include "stack/FakeWindow.h"
#include "stack/StackController.h"
#include "stack/StackFile.h"
#include "stack/StackFileFixture.h"

namespace tarvel {
namespace {

using test::FileBytes;
using test::TTempDir;

const std::string kFigureFile = std::string(TARVEL_SAMPLES_DIR) + "/figure.obj";

// The command's bytes as the object stream writes them, used to compare commands field for field
// without knowing their layout.
std::vector<std::uint8_t> StoredCommand(const TStackCommand& c) {
  TObjectStream s;
  s.Put(c);
  return s.Bytes();
}

// Sets the walked fields to values a new command never starts with: either every field, or
// only the one of key `only`.
class TScramble : public ICommandFields {
 public:
  explicit TScramble(std::string only = {}) : only_(std::move(only)) {}
  // Reporting itself as reading lets the walked command accept the values this visitor assigns.
  bool Reading() const override { return true; }
  void Field(const char* key, std::int32_t& v) override {
    // Toggling between 7 and 8 always leaves a value different from the one passed in, whatever it
    // was.
    if (Hit(key)) v = v == 7 ? 8 : 7;
  }
  void Field(const char* key, float& v) override {
    // Swaps between two values in the same way, so the result always differs from the input.
    if (Hit(key)) v = v == 0.1f ? -3.0e-7f : 0.1f;
  }
  void Field(const char* key, double& v) override {
    if (Hit(key)) v = v == 0.1 ? 2.5 : 0.1;
  }
  void Field(const char* key, bool& v) override {
    if (Hit(key)) v = !v;
  }
  void Field(const char* key, std::string& v) override {
    // Appending always lengthens the string, and the quotes make the JSON writer escape them.
    if (Hit(key)) v += "Arm\xE9\xC3\xA9 \"q\"";
  }
  void Vector(const char* key, float& x, float& y, float& z) override {
    if (!Hit(key)) return;
    x = -0.0f;
    y = std::numeric_limits<float>::max();
    z = 16777217.0f;
  }
  void Choice(const char* key, std::int32_t& v, std::span<const char* const> names) override {
    // Moves to the next name and wraps to 0 after the last, so the stored value stays within the
    // choice's names.
    if (Hit(key)) v = (v + 1) % static_cast<std::int32_t>(names.size());
  }
  void Choice(const char* key, std::uint8_t& v, std::span<const char* const> names) override {
    if (Hit(key)) v = static_cast<std::uint8_t>((v + 1) % names.size());
  }
  // Every key walked, in order, whether or not it was changed.
  std::vector<std::string> Keys;

 private:
  bool Hit(const char* key) {
    Keys.emplace_back(key);
    // With no key given every field is hit; otherwise only the field whose key equals it.
    return only_.empty() || only_ == key;
  }
  std::string only_;
};

class StackJsonTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return (dir_.Path() / name).string(); }
  static std::string Text(const std::string& file) {
    const std::vector<std::uint8_t> b = FileBytes(file);
    return {b.begin(), b.end()};
  }
  TTempDir dir_;
};

// Every kind of the target: its name reads back to it, every key it walks is a field it stores,
// and a command with every field changed comes back from its JSON form with the same bytes.
TEST_F(StackJsonTest, EveryKindWalksWhatItStoresAndComesBackUnchanged) {
  const TStackTarget& target = *FindStackTarget(1);
  for (const auto& item : target.Commands) {
    const auto& d = static_cast<const TCommandDescriptor&>(*item);
    SCOPED_TRACE(d.Name);
    const char* name = CommandKindName(d.CommandId);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(CommandKindOfName(name), d.CommandId);

    TStackMng stack(target);
    auto init = CreateCommand(d.CommandId, &stack);
    ASSERT_TRUE(init);
    const std::vector<std::uint8_t> fresh = StoredCommand(*init);
    TScramble all;
    // The first walk changes nothing that is tested; it only gathers the kind's keys.
    init->Fields(all);
    for (const std::string& key : all.Keys) {
      auto one = CreateCommand(d.CommandId, &stack);
      TScramble only(key);
      one->Fields(only);
      // Changing one key alone must change the stored bytes; otherwise the key is walked but not
      // stored.
      EXPECT_NE(StoredCommand(*one), fresh) << key << " is walked but not stored";
    }
    if (auto* sculpt = dynamic_cast<TSCUseSculpt*>(init.get())) {
      // A sculpt's positions are read from its file when its JSON form is read.
      sculpt->FileName = dir_.Write("sculpt.obj", "v 1 2 3\nv 4.5 -5 6\n");
      sculpt->ReadSculptFile();
    }
    init->Caption = "Caption <b>of</b> " + std::string(name);
    init->DisplayFlags = 9;
    stack.Commands.Add(std::make_unique<TSCInit>(&stack));
    stack.Commands.Add(std::move(init));
    const std::string json = StackToJson(stack);
    EXPECT_NE(json.find("\"kind\": \"" + std::string(name) + "\""), std::string::npos) << json;
    const std::unique_ptr<TStackMng> back = StackFromJson(json, "kinds.json");
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(StoredCommand(*back->Command(1)), StoredCommand(*stack.Command(1))) << json;
    // Writing the read-back stack gives the same text, so reading and writing JSON are exact
    // inverses.
    EXPECT_EQ(StackToJson(*back), json);
  }
}

// The guide's section on the JSON form names every kind in its table of kinds and keys, and every
// key a kind walks.
TEST_F(StackJsonTest, TheGuideNamesEveryKindAndKey) {
  std::ifstream in(std::string(TARVEL_SAMPLES_DIR) + "/../guide/files.html");
  const std::string guide{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t section = guide.find("<a name=\"json\">");
  ASSERT_NE(section, std::string::npos);
  const std::size_t table = guide.find("<table", section);
  const std::size_t tableEnd = guide.find("</table>", table);
  ASSERT_NE(tableEnd, std::string::npos);
  const std::string kinds = guide.substr(table, tableEnd - table);
  const std::string text = guide.substr(section, guide.find("<h2>", tableEnd) - section);
  TStackMng stack(*FindStackTarget(1));
  for (const TKindInfo& k : CommandKinds()) {
    SCOPED_TRACE(k.KindName);
    // The kind name must appear as a whole word in the table; letters, digits and hyphens around
    // it would make it part of a longer name.
    const std::regex word("(^|[^a-z0-9-])" + std::string(k.KindName) + "([^a-z0-9-]|$)");
    EXPECT_TRUE(std::regex_search(kinds, word)) << "the guide's table lacks the kind";
    TScramble walk;
    CreateCommand(k.CommandId, &stack)->Fields(walk);
    for (const std::string& key : walk.Keys)
      EXPECT_NE(text.find("<code>\"" + key + "\"</code>"), std::string::npos)
          << "the guide does not name the key " << key;
  }
}

TEST_F(StackJsonTest, GoldenStackOfEveryKindGoesThroughJsonByteForByte) {
  // Numbers keep their "." whatever the locale says.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const std::string golden = test::DataFile("every_kind.stk");
  const std::string json = File("every_kind.json"), again = File("again.stk");
  WriteAnyStackFile(json, *ReadStackFile(golden));
  WriteAnyStackFile(again, *ReadAnyStackFile(json));
  // The locale is restored before any check, so a failure cannot leave the rest of the tests
  // running under German number formats.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(FileBytes(again), FileBytes(golden)) << Text(json);
  EXPECT_EQ(StackToJson(*ReadStackJson(json)), Text(json));
  // When the German locale is missing, setlocale fails and the round trip runs in the current
  // locale; the note says so.
  if (!german) std::puts("de_DE.UTF-8 is not installed: the golden round trip ran in the C locale");
}

// Stacks the program writes after editing on the sample figure: views stored on several lines,
// a command deleted (the list keeps its grown capacity), numbers typed into the panel.
TEST_F(StackJsonTest, StacksEditedOnTheSampleFigureGoThroughJsonByteForByte) {
  test::TFakeWindow window;
  TStackController c(window);
  ASSERT_NE(c.Live().AddObjFile(kFigureFile), nullptr);
  c.NewStack(*FindStackTarget(1));
  TSceneChoice arm;
  arm.Group = c.Live().Mesh(0)->GroupByName("lForeArm");
  TSceneChoice material;
  material.Material = c.Live().Mesh(0)->Materials[0];
  const int kinds[] = {1, 3, 101, 102, 103, 7, 9, 504, 1500, 2, 101, 8, 10, 13, 508};
  for (const int kind : kinds) {
    c.AddCommand(*c.Stack()->FindDescriptor(kind), kind == 3 ? material : arm);
    // Each number edit on the parameter panel gets its value plus 0.1 typed in, as a user would
    // enter it.
    for (test::TFakeNumberEdit* edit : window.Params.Edits()) edit->Type(edit->Value() + 0.1);
  }
  window.WarningAnswers.push_back(true);
  // The queued true answers the warning before the delete. After it the stack keeps the capacity
  // it grew to, which the stored bytes record.
  c.DeleteCommand(4);
  for (const int line : {2, 6, 9}) c.MakeCurrent(line);
  c.SetColourMode(2);
  // The same stack is saved under both names. The .json name gives the JSON form, which is read as
  // JSON below.
  for (const std::string name : {"edited.stk", "edited.json"}) ASSERT_TRUE(c.SaveStack(File(name)));

  const std::string back = File("back.stk");
  WriteStackFile(back, *ReadStackJson(File("edited.json")));
  EXPECT_EQ(FileBytes(back), FileBytes(File("edited.stk")));
  // Loading the JSON form in the window gives the stack the stack file gives.
  TStackController other(window);
  ASSERT_NE(other.Live().AddObjFile(kFigureFile), nullptr);
  ASSERT_TRUE(other.LoadStack(File("edited.json")));
  ASSERT_EQ(other.Stack()->Count(), c.Stack()->Count());
  EXPECT_TRUE(window.Errors.empty());
}

// A recipe as a person writes it: names and parameters only.
const char* const kRecipe = R"({
  "format": "tarvel-stack",
  "version": 1,
  "target": 1,
  "commands": [
    {"kind": "select-group", "group": "lForeArm"},
    {"kind": "select-group-material", "group": "lHand", "material": "Arms"},
    {"kind": "soft-selection", "mode": "surface", "fallout": 0.35, "square": true},
    {"kind": "translate", "offset": [0.25, -1.5, 3]},
    {"kind": "rotate", "angles": [0, 0, 12.5]},
    {"kind": "mirror", "mode": "right-to-left", "precision": 1e-05},
    {"kind": "use-morph", "group": "head", "target": "smile", "dial": 0.8}
  ]
}
)";

TEST_F(StackJsonTest, HandWrittenRecipeComesBackAsWritten) {
  const std::unique_ptr<TStackMng> stack = StackFromJson(kRecipe, "recipe.json");
  ASSERT_EQ(stack->Count(), 8);
  EXPECT_EQ(stack->Command(1)->Caption, "Select group <b>lForeArm</b>");
  EXPECT_EQ(static_cast<TSCTranslate*>(stack->Command(4))->Offset, (TVec3s{0.25f, -1.5f, 3}));
  // Written back, the stack equals the recipe text exactly, without the added initial command, so
  // defaults are not spelled out.
  EXPECT_EQ(StackToJson(*stack), kRecipe);
  const std::string stk = File("recipe.stk");
  WriteStackFile(stk, *stack);
  EXPECT_EQ(StackToJson(*ReadStackFile(stk)), kRecipe);
}

TEST_F(StackJsonTest, BadRecipesAreRefusedWithThePlaceAndWhatWasExpected) {
  struct TCase {
    const char* Name;
    std::string Commands;  // the commands array, or a whole text when it starts with "!"
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"syntax", "!{\n  \"format\": \"tarvel-stack\",\n  \"version\": 1 \"commands\": []}",
       "bad.json: line 3, column 16: syntax error while parsing object - unexpected string "
       "literal; expected '}'"},
      {"not an object", "![1, 2]", "bad.json: expected an object at the top, found an array"},
      {"format", "!{\"format\": \"other\", \"version\": 1, \"commands\": []}",
       "bad.json: format: expected \"format\": \"tarvel-stack\""},
      {"version", "!{\"format\": \"tarvel-stack\", \"version\": 2, \"commands\": []}",
       "bad.json: version: version 2 is not one this program reads (1)"},
      {"unknown kind", R"([{"kind": "select-all"}, {"kind": "bend"}])",
       "bad.json: commands[1].kind: unknown command kind \"bend\""},
      {"wrong type", R"([{"kind": "translate", "offset": [1, "2", 3]}])",
       "bad.json: commands[0].offset[1]: expected a number, found a string"},
      {"too few values", R"([{"kind": "translate", "offset": [1, 2]}])",
       "bad.json: commands[0].offset: expected an array of 3 values, found 2"},
      {"beyond a single", R"([{"kind": "scale", "factors": [1, 1e39, 1]}])",
       "bad.json: commands[0].factors[1]: 1e+39 is outside what a single can hold"},
      {"not finite", R"([{"kind": "rotate", "angles": [1e999, 0, 0]}])",
       "bad.json: line 1, column 85: number overflow parsing '1e999'"},
      {"beyond an int32", R"([{"kind": "select-group", "group": "hip", "mesh-index": 2147483648}])",
       "bad.json: commands[0].mesh-index: 2147483648 is outside what the field can hold"},
      {"fraction for an index", R"([{"kind": "select-surface", "vertex": 1.5}])",
       "bad.json: commands[0].vertex: expected a whole number, found a number with a fraction"},
      {"missing name", R"([{"kind": "select-material", "mesh": "figure"}])",
       "bad.json: commands[0]: a \"select-material\" command needs \"material\""},
      {"beyond Latin-1", R"([{"kind": "select-group", "group": "Arm\u20ac"}])",
       "bad.json: commands[0].group: a character beyond Latin-1 in \"Arm\u20ac\""},
      {"unknown choice", R"([{"kind": "mirror", "mode": "sideways"}])",
       "bad.json: commands[0].mode: expected \"left-to-right\", \"right-to-left\", \"reset-left\" "
       "or \"reset-right\", found \"sideways\""},
      {"misspelt key", R"([{"kind": "translate", "ofset": [1, 2, 3]}])",
       "bad.json: commands[0].ofset: not a key of a \"translate\""},
      {"initial later", R"([{"kind": "select-all"}, {"kind": "initial"}])",
       "bad.json: commands[1].kind: only the first command can be the initial one"},
      {"bad view", R"([{"kind": "initial", "view": {"side": 7}}])",
       "bad.json: commands[0].view: a view with an unknown side"},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    // A leading "!" means the case gives the whole text; otherwise its array is wrapped in a valid
    // header.
    const std::string text =
        tc.Commands[0] == '!'
            ? tc.Commands.substr(1)
            : R"({"format": "tarvel-stack", "version": 1, "commands": )" + tc.Commands + "}";
    try {
      StackFromJson(text, "bad.json");
      ADD_FAILURE() << "read without complaint";
    } catch (const EStackJson& e) {
      // rfind at position 0 checks only that the message starts with the expected text, so later
      // detail may differ.
      EXPECT_EQ(std::string(e.what()).rfind(tc.Message, 0), 0u) << e.what();
    }
  }
}

TEST_F(StackJsonTest, AFailedReadLeavesTheCurrentStackAsItWas) {
  test::TFakeWindow window;
  TStackController c(window);
  ASSERT_NE(c.Live().AddObjFile(kFigureFile), nullptr);
  c.NewStack(*FindStackTarget(1));
  c.AddCommand(*c.Stack()->FindDescriptor(7));
  const std::string bad = dir_.Write(
      "bad.json", R"({"format": "tarvel-stack", "version": 1, "commands": [{"kind": "translate"},
        {"kind": "rotate", "angles": [0, 0, "x"]}]})");
  // The bad file is tried once as a replacement and once as a merge; each attempt reports one
  // error.
  for (const TAnswer answer : {TAnswer::Yes, TAnswer::No}) {
    window.YesNoCancelAnswers.push_back(answer);
    EXPECT_FALSE(c.LoadStack(bad));
  }
  ASSERT_EQ(c.Stack()->Count(), 2);
  EXPECT_EQ(c.Stack()->Command(1)->Caption, "Select all");
  ASSERT_EQ(window.Errors.size(), 2u);
  // The message names the file, the second command's third angle and what was expected there.
  EXPECT_EQ(window.Errors[0], bad + ": commands[1].angles[2]: expected a number, found a string");
}

}  // namespace
}  // namespace tarvel
