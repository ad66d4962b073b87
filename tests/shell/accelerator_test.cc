/*
 * Tests parse_accelerator, which reads "Modifier+…+Key" text without regard to case, and
 * gtk_accelerator_text, which writes GTK's form with modifiers first. CmdOrCtrl becomes Control,
 * Option becomes Alt, punctuation becomes GTK key names and letters become lowercase. Refused
 * input gets a message that quotes the text and names the fault.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(Accelerator, ReadsModifiersAndKeysIntoGtkText) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+S", "<Control><Shift>s"},
      {"ctrl+alt+delete", "<Control><Alt>Delete"},
      {"Super+F12", "<Super>F12"},
      {"Option+PageDown", "<Alt>Page_Down"},
      {"Control+,", "<Control>comma"},
      {"Shift+\\", "<Shift>backslash"},
      {"Q", "q"},
      {"F1", "F1"},
      {"Enter", "Return"},
  };
  for (const auto& [text, gtk] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
    EXPECT_EQ(gtk_accelerator_text(*parsed), gtk) << text;
  }
}

TEST(Accelerator, RefusesWhatNamesNoKey) {
  // Every part before the last must be a modifier, so "S+Ctrl" reads S as an unknown modifier.
  // Keys are checked against known names, so F25, the zero-padded F01 and "SS" are all unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"", "invalid accelerator ``: no key is given"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: the key is missing after the last \"+\""},
      {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: the key is missing after the modifiers"},
      {"Hyper+S", "invalid accelerator `Hyper+S`: unknown modifier `Hyper`"},
      {"Ctrl++S", "invalid accelerator `Ctrl++S`: an empty part between two \"+\""},
      {"Ctrl+F25", "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
      {"Ctrl+F01", "invalid accelerator `Ctrl+F01`: unknown key `F01`"},
      {"Ctrl+SS", "invalid accelerator `Ctrl+SS`: unknown key `SS`"},
      {"S+Ctrl", "invalid accelerator `S+Ctrl`: unknown modifier `S`"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), error);
  }
}

}  // namespace
}  // namespace orvane::shell
