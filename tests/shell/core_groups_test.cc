// The image, menu, tray and resources groups through the bridge, on the
// in-process backend: answers, rejection texts, resource ownership and what
// the native side is handed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "support/temp_dir.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

using nlohmann::json;
using testing::InProcessApp;
using testing::PageReply;

// Builds the context every test here starts from: a second window copied from the first (so
// `test_context` must hold at least one window) under the label "second", the same list of command
// names granted under each of the four groups for both windows, and a 2 by 1 default window icon.
// Both pages can therefore make any of these calls, so a refusal seen in a test comes from the
// command itself and not from access control.
AppContext groups_context() {
  AppContext context = testing::test_context();
  // A copy of the first window's whole config, so the two windows differ only in their label.
  WindowConfig second = context.windows.front();
  second.label = "second";
  context.windows.push_back(second);
  for (const char* group : {"core:image", "core:menu", "core:tray", "core:resources"}) {
    for (const char* command : {"new",
                                "from_bytes",
                                "from_path",
                                "rgba",
                                "size",
                                "append",
                                "prepend",
                                "insert",
                                "remove",
                                "remove_at",
                                "items",
                                "get",
                                "popup",
                                "create_default",
                                "set_as_app_menu",
                                "set_as_window_menu",
                                "set_as_windows_menu",
                                "set_as_help_menu",
                                "text",
                                "set_text",
                                "is_enabled",
                                "set_enabled",
                                "set_accelerator",
                                "is_checked",
                                "set_checked",
                                "set_icon",
                                "get_by_id",
                                "remove_by_id",
                                "set_menu",
                                "set_tooltip",
                                "set_title",
                                "set_visible",
                                "set_icon_as_template",
                                "set_show_menu_on_left_click",
                                "set_temp_dir_path",
                                "rect",
                                "close"}) {
      // Both labels are granted, which lets tests check that one window's resources are unknown to
      // the other's page rather than refused for lack of a grant.
      context.access_control.allowed.push_back(ResolvedGrant{group, command, {"main", "second"}});
    }
  }
  context.access_control.allowed.push_back(ResolvedGrant{"core:app", "default_window_icon", {"main", "second"}});
  // Two pixels of four RGBA bytes each, 2 × 1 × 4 = 8 bytes;
  // `DefaultWindowIconIsAnImageOfTheCallingWindow` expects these exact bytes back from
  // `core:image|rgba`.
  context.default_window_icon = Icon{{1, 2, 3, 255, 4, 5, 6, 128}, 2, 1};
  return context;
}

// Fixture that owns one in-process app per test and wraps the bridge in blocking helpers; the
// options parameter lets `CoreGroupsWithTray` switch the backend's tray on.
class CoreGroups : public ::testing::Test {
 protected:
  explicit CoreGroups(testing::InProcessOptions options = {})
      : app_(testing::builder_with_scheme(), groups_context(), std::move(options)) {}

  // Invokes a command as the page of the window `label` and blocks on the future until the answer
  // comes, so each helper call is finished before the next line runs.
  PageReply call(const std::string& command, json args = json::object(), const std::string& label = "main") {
    return app_.runtime().invoke(label, command, std::move(args)).get();
  }
  // The answer of a call that must succeed.
  json ok(const std::string& command, json args = json::object(), const std::string& label = "main") {
    PageReply reply = call(command, std::move(args), label);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.value;
    return reply.value;
  }
  // The rejection text of a call that must fail.
  std::string refused(const std::string& command, json args = json::object(), const std::string& label = "main") {
    PageReply reply = call(command, std::move(args), label);
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.value;
    // A rejection need not be a string; anything else is compared as its JSON text so `EXPECT_EQ`
    // on a refusal still works.
    return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
  }
  // Pulls the resource id out of an answer record; `at` throws if the record has no "rid", which
  // shows up as a test error rather than a silent zero.
  std::uint32_t rid_of(const json& record) { return record.at("rid").get<std::uint32_t>(); }

  // Creates a menu entry of the given kind; the kind is written over any "kind" already in
  // `options`, and the call must succeed.
  json item(const std::string& kind, json options = json::object(), const std::string& label = "main") {
    options["kind"] = kind;
    return ok("core:menu|new", options, label);
  }

  // Listens to the menu click event of the window's page.
  void listen_to_clicks(const std::string& label = "main") {
    // The callback may run on a thread other than the test's, so every access to `clicks_` goes
    // through `mutex_`; the returned handler number is what the page passes to
    // `core:event|listen`.
    long long handler = app_.runtime().register_callback(label, [this](json message) {
      std::lock_guard lock(mutex_);
      clicks_.push_back(message["payload"]);
    });
    ok("core:event|listen", {{"event", "menu-item-click"}, {"handler", handler}}, label);
  }
  std::vector<json> clicks() {
    // Runs an empty task on the UI thread and waits for it, so click events posted before this
    // point have been delivered before the list is copied.
    app_.runtime().on_ui([] {});  // lets posted events run first
    std::lock_guard lock(mutex_);
    return clicks_;
  }

  // Field order matters: `app_` is built first in the constructor, and `mutex_` and `clicks_` live
  // as long as the app whose callbacks touch them.
  InProcessApp app_;
  std::mutex mutex_;
  std::vector<json> clicks_;
};

// --- images ---

TEST_F(CoreGroups, ImageFromRgbaAnswersItsSizeAndPixels) {
  // A new image answers its resource id with its size; the rid is taken from the answer itself,
  // since its value is not fixed.
  json image = ok("core:image|new", {{"rgba", {1, 2, 3, 255, 4, 5, 6, 128}}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(image, (json{{"rid", image["rid"]}, {"width", 2}, {"height", 1}}));
  EXPECT_EQ(ok("core:image|size", {{"rid", image["rid"]}}), (json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(ok("core:image|rgba", {{"rid", image["rid"]}}), json({1, 2, 3, 255, 4, 5, 6, 128}));
}

// Each case breaks one rule and checks the exact rejection text; an image takes four bytes per
// pixel, so 1 by 1 needs 4 bytes, not 3.
TEST_F(CoreGroups, ImageArgumentsThatDoNotMakeAnImageAreRefused) {
  EXPECT_EQ(refused("core:image|new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
            "the RGBA data holds 3 bytes, but a 1 by 1 image needs 4");
  EXPECT_EQ(refused("core:image|new", {{"rgba", json::array()}, {"width", 0}, {"height", 5}}),
            "an image needs a width and a height of at least 1 pixel, not 0 by 5");
  // 65536 × 65536 is far past the cap of 16777216 pixels (4096 × 4096); the next case, 4097 × 4096
  // = 16781312, is the smallest step past it, showing the cap is on the product, not on each side.
  EXPECT_EQ(refused("core:image|new", {{"rgba", json::array()}, {"width", 65536}, {"height", 65536}}),
            "the image is too large: 65536 by 65536 pixels, at most 16777216 pixels are taken");
  EXPECT_EQ(refused("core:image|new", {{"rgba", json::array()}, {"width", 4097}, {"height", 4096}}),
            "the image is too large: 4097 by 4096 pixels, at most 16777216 pixels are taken");
  // 256 does not fit an unsigned byte, so argument parsing refuses it before any size check.
  EXPECT_EQ(refused("core:image|new", {{"rgba", {256}}, {"width", 1}, {"height", 1}}),
            "invalid args `rgba` for command `core:image|new`: invalid value: integer `256`, expected u8");
  EXPECT_EQ(refused("core:image|new", {{"rgba", json::array()}, {"height", 1}}),
            "invalid args `width` for command `core:image|new`: command core:image|new missing required key width");
}

// The decoder is swapped in on the UI thread and records every byte list it is handed; one-byte
// input fails, any other input decodes to one 1 by 1 pixel, so both outcomes can be checked.
TEST_F(CoreGroups, ImageBytesAndFilesGoThroughTheDecoder) {
  std::vector<std::vector<std::uint8_t>> seen;
  app_.runtime().on_ui([&] {
    app_.runtime().set_image_decoder([&](const std::vector<std::uint8_t>& bytes) -> Result<RgbaImage> {
      seen.push_back(bytes);
      if (bytes.size() == 1) return make_error("could not decode the image: broken");
      return RgbaImage{{9, 9, 9, 9}, 1, 1};
    });
  });
  // Calls reach the decoder in order: {7, 8}, then {5, 6, 7} from the raw payload, then {1}, then
  // the file's bytes, which is why `seen` holds 4 lists with the raw bytes at index 1 and the file
  // at index 3.
  EXPECT_EQ(ok("core:image|from_bytes", {{"bytes", {7, 8}}})["width"], 1);
  // The bytes may also be the whole payload.
  PageReply raw = app_.runtime().invoke_bytes("main", "core:image|from_bytes", {5, 6, 7}).get();
  EXPECT_TRUE(raw.ok) << raw.value;
  // The decoder's own error text is passed to the page unchanged.
  EXPECT_EQ(refused("core:image|from_bytes", {{"bytes", {1}}}), "could not decode the image: broken");

  testing::TempDir dir;
  auto file = dir.path() / "icon.png";
  // Writes the four bytes 'p', 'n', 'g', '!'; they are not a real image, which is fine because the
  // test decoder ignores the content.
  std::ofstream(file, std::ios::binary) << "png!";
  json from_file = ok("core:image|from_path", {{"path", file.string()}});
  EXPECT_EQ(ok("core:image|rgba", {{"rid", from_file["rid"]}}), json({9, 9, 9, 9}));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1], (std::vector<std::uint8_t>{5, 6, 7}));
  EXPECT_EQ(seen[3], (std::vector<std::uint8_t>{'p', 'n', 'g', '!'}));

  // A file that cannot be read is refused with the read error before the decoder sees anything.
  auto missing = (dir.path() / "missing.png").string();
  EXPECT_EQ(refused("core:image|from_path", {{"path", missing}}),
            "could not read image file " + missing + ": No such file or directory");
}

// Checks the text form of pixel data directly: `rgba_image` then `rgba_answer` on the largest
// pixel buffer an answer may hold.
TEST(ImageAnswer, PixelsAreWrittenOutUpToTheirLimit) {
  // 1024 by 1024 pixels: 4 MiB, the most an answer holds.
  std::vector<std::uint8_t> rgba(MAX_RGBA_ANSWER_BYTES, 200);
  // Two one-digit values, one near the start and the last, let the test check both ends of the
  // text and the length formula.
  rgba[1] = 7;
  rgba.back() = 0;
  auto image = rgba_image(std::move(rgba), 1024, 1024);
  ASSERT_TRUE(image.ok()) << image.error();
  auto answer = rgba_answer(*image);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Three digits each but two, commas between, brackets around.
  EXPECT_EQ(answer->size(), 3 * MAX_RGBA_ANSWER_BYTES - 4 + (MAX_RGBA_ANSWER_BYTES - 1) + 2);
  EXPECT_EQ(answer->substr(0, 10), "[200,7,200");
  EXPECT_EQ(answer->substr(answer->size() - 6), "200,0]");
  EXPECT_TRUE(json::accept(*answer));
  // A small case that covers values of one, two and three digits and both ends of the byte range,
  // 0 and 255.
  EXPECT_EQ(rgba_answer(RgbaImage{{0, 9, 10, 99, 100, 255}, 3, 2}).value(), "[0,9,10,99,100,255]");
}

// The decoder here makes an image of any size from four bytes, so images larger than any page
// could send can be made and their answers checked.
TEST_F(CoreGroups, PixelsAboveTheAnswerLimitAreRefused) {
  app_.runtime().on_ui([&] {
    app_.runtime().set_image_decoder([](const std::vector<std::uint8_t>& bytes) -> Result<RgbaImage> {
      // Width and height as two bytes each, high byte first.
      const std::uint32_t width = bytes.at(0) * 256u + bytes.at(1), height = bytes.at(2) * 256u + bytes.at(3);
      // `std::size_t{width}` makes the product use size_t, so 4096 × 4096 × 4 = 67108864 is
      // computed without 32-bit overflow.
      return rgba_image(std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200), width, height);
    });
  });
  // One row more than an answer holds; the largest image is made, but not answered either.
  json above = ok("core:image|from_bytes", {{"bytes", {4, 0, 4, 1}}});
  EXPECT_EQ(refused("core:image|rgba", {{"rid", above["rid"]}}),
            "the image's pixels are too large to answer: 1024 by 1025 pixels hold 4198400 bytes, at most 4194304 "
            "bytes are answered");
  // {16, 0, 16, 0} gives 4096 by 4096, exactly the pixel cap: the image is made and its size
  // answered, but its 67108864 bytes cannot be.
  json largest = ok("core:image|from_bytes", {{"bytes", {16, 0, 16, 0}}});
  EXPECT_EQ(largest, (json{{"rid", largest["rid"]}, {"width", 4096}, {"height", 4096}}));
  EXPECT_EQ(ok("core:image|size", {{"rid", largest["rid"]}}), (json{{"width", 4096}, {"height", 4096}}));
  EXPECT_EQ(refused("core:image|rgba", {{"rid", largest["rid"]}}),
            "the image's pixels are too large to answer: 4096 by 4096 pixels hold 67108864 bytes, at most 4194304 "
            "bytes are answered");
}

// The decoder runs off the UI thread: other calls are answered while it works.
TEST_F(CoreGroups, ImagesAreDecodedWithoutHoldingOtherCalls) {
  // The promise lives behind a shared pointer and the decoder keeps a `shared_future` copy, so the
  // decoder can block until the test releases it.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  app_.runtime().on_ui([&] {
    app_.runtime().set_image_decoder([released](const std::vector<std::uint8_t>&) -> Result<RgbaImage> {
      released.wait();
      return RgbaImage{{1, 2, 3, 4}, 1, 1};
    });
  });
  json small = ok("core:image|new", {{"rgba", {5, 6, 7, 8}}, {"width", 1}, {"height", 1}});
  // Not waited on: the future stays pending while the decoder blocks.
  auto decoding = app_.runtime().invoke("main", "core:image|from_bytes", {{"bytes", {1}}});
  // Answered while the decoder still waits.
  EXPECT_EQ(ok("core:image|size", {{"rid", small["rid"]}}), (json{{"width", 1}, {"height", 1}}));
  // A menu call is answered too, showing the decoder blocks neither the image group nor other
  // groups.
  EXPECT_EQ(ok("core:menu|text", {{"rid", item("MenuItem", {{"text", "Open"}})["rid"]}}), "Open");
  // A zero wait proves the decode is still pending after the other calls were answered.
  EXPECT_EQ(decoding.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Releasing the decoder lets the pending call finish; without it `decoding.get()` would block
  // forever.
  release->set_value();
  PageReply decoded = decoding.get();
  ASSERT_TRUE(decoded.ok) << decoded.value;
  EXPECT_EQ(ok("core:image|rgba", {{"rid", decoded.value["rid"]}}), json({1, 2, 3, 4}));
}

// `default_window_icon` answers a bare resource id, not a record, which is why the rid is used
// directly below and checked to be an unsigned number.
TEST_F(CoreGroups, DefaultWindowIconIsAnImageOfTheCallingWindow) {
  const json size{{"width", 2}, {"height", 1}};
  json icon = ok("core:app|default_window_icon");
  ASSERT_TRUE(icon.is_number_unsigned()) << icon;
  EXPECT_EQ(ok("core:image|size", {{"rid", icon}}), size);
  EXPECT_EQ(ok("core:image|rgba", {{"rid", icon}}), json({1, 2, 3, 255, 4, 5, 6, 128}));
  // The id can be used as an icon item's image straight away, like any image the page made.
  EXPECT_EQ(ok("core:menu|new", {{"kind", "Icon"}, {"text", "Orvane"}, {"icon", icon}})["kind"], "Icon");

  // Each call makes an image of its own, which only its window's page knows.
  json again = ok("core:app|default_window_icon");
  json theirs = ok("core:app|default_window_icon", json::object(), "second");
  // Each call makes a new resource, so two calls from the same page answer different ids.
  EXPECT_NE(again, icon);
  // Resources belong to the calling window: the second page does not know main's id and is
  // answered "not known", not "forbidden".
  EXPECT_EQ(refused("core:image|size", {{"rid", icon}}, "second"), "resource id " + icon.dump() + " is not known");
  EXPECT_EQ(ok("core:image|size", {{"rid", theirs}}, "second"), size);

  // Closing answers null and frees only that id; the second image made from the same icon stays
  // usable.
  EXPECT_EQ(ok("core:resources|close", {{"rid", icon}}), nullptr);
  EXPECT_EQ(refused("core:image|size", {{"rid", icon}}), "resource id " + icon.dump() + " is not known");
  EXPECT_EQ(ok("core:image|size", {{"rid", again}}), size);

  // It goes with its window.
  auto held_by_second = [&] {
    // Looks the id up in the resource table on the UI thread under the second window's label,
    // bypassing the bridge.
    return app_.runtime().on_ui([&] { return app_.runtime().resources().get("second", theirs).ok(); });
  };
  EXPECT_TRUE(held_by_second());
  // Closes the second window on the UI thread; the assertion needs both the window to be found and
  // the close to succeed.
  ASSERT_TRUE(app_.runtime().on_ui([&] {
    auto window = app_.runtime().find_window("second");
    return window && app_.runtime().close_window(*window).ok();
  }));
  // Closing a window drops the resources its page held, so the id made there is gone.
  EXPECT_FALSE(held_by_second());
}

// --- resources ---

TEST_F(CoreGroups, ResourcesBelongToTheirWindowAndGoWhenClosed) {
  json image = ok("core:image|new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
  json menu = item("Menu");
  // Images and menus are numbered from one id space, so an id never names two resources at once.
  EXPECT_NE(image["rid"], menu["rid"]);

  // Another window's page does not know them.
  EXPECT_EQ(refused("core:image|size", {{"rid", image["rid"]}}, "second"),
            "resource id " + image["rid"].dump() + " is not known");
  // Closing is refused across windows just as reading is, so one page cannot free another's
  // resources.
  EXPECT_EQ(refused("core:resources|close", {{"rid", image["rid"]}}, "second"),
            "resource id " + image["rid"].dump() + " is not known");
  // An id of another kind is named as what it is.
  EXPECT_EQ(refused("core:image|size", {{"rid", menu["rid"]}}),
            "resource id " + menu["rid"].dump() + " is a menu, not an image");

  EXPECT_EQ(ok("core:resources|close", {{"rid", image["rid"]}}), nullptr);
  EXPECT_EQ(refused("core:image|size", {{"rid", image["rid"]}}),
            "resource id " + image["rid"].dump() + " is not known");
  // A second close of the same id is refused, not ignored.
  EXPECT_EQ(refused("core:resources|close", {{"rid", image["rid"]}}),
            "resource id " + image["rid"].dump() + " is not known");
  // The rid must be a JSON number; the string "1" is refused during argument parsing.
  EXPECT_EQ(refused("core:resources|close", {{"rid", "1"}}),
            "invalid args `rid` for command `core:resources|close`: invalid type: string \"1\", expected u32");
}

// --- menus ---

TEST_F(CoreGroups, MenusAreBuiltFromItemsAndEditedInPlace) {
  // Items given an "id" keep it, and `get` finds them by it; "save" has none.
  json open = item("MenuItem", {{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}});
  json save = item("MenuItem", {{"text", "Save"}});
  json wrap = item("Check", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}});
  json file = item("Submenu", {{"id", "file"}, {"text", "File"}, {"items", {rid_of(open)}}});
  json menu = item("Menu", {{"items", {rid_of(file)}}});
  // Without an id an item is named by its resource id written as text, for example rid 7 gives id
  // "7".
  EXPECT_EQ(save["id"], save["rid"].dump()) << "an item without an id is named by its resource id";
  EXPECT_EQ(menu["kind"], "Menu");

  // The submenu starts as [open]; append gives [open, wrap], prepend gives [save, open, wrap], and
  // insert at position 3 (the end) gives [save, open, wrap, save]; the same item may sit in one
  // menu twice.
  ok("core:menu|append", {{"rid", file["rid"]}, {"items", {rid_of(wrap)}}});
  ok("core:menu|prepend", {{"rid", file["rid"]}, {"items", {rid_of(save)}}});
  ok("core:menu|insert", {{"rid", file["rid"]}, {"items", {rid_of(save)}}, {"position", 3}});
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& record : ok("core:menu|items", {{"rid", file["rid"]}})) out.push_back(record["id"]);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{save["id"], "open", "wrap", save["id"]}));
  // `remove_at` answers the record of the item it took out; this leaves [save, open, wrap].
  EXPECT_EQ(ok("core:menu|remove_at", {{"rid", file["rid"]}, {"position", 3}}), save);
  // Removing by item takes out the remaining "save", leaving [open, wrap].
  ok("core:menu|remove", {{"rid", file["rid"]}, {"item", save["rid"]}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"open", "wrap"}));

  // Found at any depth by the page's id.
  EXPECT_EQ(ok("core:menu|get", {{"rid", menu["rid"]}, {"id", "wrap"}}), wrap);
  EXPECT_EQ(ok("core:menu|get", {{"rid", menu["rid"]}, {"id", "nothing"}}), nullptr);

  // The text is stored as given, including the non-ASCII ellipsis.
  ok("core:menu|set_text", {{"rid", open["rid"]}, {"text", "Open…"}});
  EXPECT_EQ(ok("core:menu|text", {{"rid", open["rid"]}}), "Open…");
  EXPECT_EQ(ok("core:menu|is_enabled", {{"rid", open["rid"]}}), true);
  ok("core:menu|set_enabled", {{"rid", open["rid"]}, {"enabled", false}});
  EXPECT_EQ(ok("core:menu|is_enabled", {{"rid", open["rid"]}}), false);
  EXPECT_EQ(ok("core:menu|is_checked", {{"rid", wrap["rid"]}}), true);
  ok("core:menu|set_checked", {{"rid", wrap["rid"]}, {"checked", false}});
  EXPECT_EQ(ok("core:menu|is_checked", {{"rid", wrap["rid"]}}), false);
  // A null accelerator clears it; only the call's success is checked.
  ok("core:menu|set_accelerator", {{"rid", open["rid"]}, {"accelerator", nullptr}});
}

// Builds trees just inside the depth and drawn-out-size limits, then checks that each of append,
// prepend, insert and new refuses a change that passes one of them and leaves the tree as it was.
TEST_F(CoreGroups, MenusNestAtMostThirtyTwoLevelsAndShowAtMostTwentyThousandItemsHoweverTheyAreBuilt) {
  // A chain of `count` submenus below `top`; answers the lowest.
  auto chain = [&](json top, int count) {
    for (int i = 0; i < count; ++i) {
      json sub = item("Submenu", {{"text", "level " + std::to_string(i)}});
      ok("core:menu|append", {{"rid", top["rid"]}, {"items", {rid_of(sub)}}});
      top = sub;
    }
    return top;
  };
  // 32 levels: the menu, 30 submenus and an item.
  json menu = item("Menu");
  json first = item("Submenu");
  ok("core:menu|append", {{"rid", menu["rid"]}, {"items", {rid_of(first)}}});
  // Levels: the menu is 1, `first` is 2, the 29 chained submenus are 3 to 31, so `bottom` is level
  // 31 and the leaf below it level 32, the deepest allowed.
  json bottom = chain(first, 29);
  json leaf = item("MenuItem", {{"id", "leaf"}});
  ok("core:menu|append", {{"rid", bottom["rid"]}, {"items", {rid_of(leaf)}}});
  // The lowest submenu also sits two levels down in another menu: the deepest place counts.
  item("Menu", {{"items", {rid_of(bottom)}}});
  // A tree of 32 levels of its own.
  json deep = item("Submenu");
  // `deep` plus 30 chained submenus is 31 submenus, and the item below them makes a tree 32 levels
  // deep on its own.
  ok("core:menu|append", {{"rid", chain(deep, 30)["rid"]}, {"items", {rid_of(item("MenuItem"))}}});
  // A submenu with one item, two levels; put under `bottom` (level 31) it would reach 33.
  json two = item("Submenu", {{"items", {rid_of(item("MenuItem"))}}});
  // Few resources, many items drawn out: each submenu holds the one below
  // twice, so doubled[k] shows 2^(k+2) - 2 items; doubled[12] shows 16382.
  json one = item("MenuItem", {{"id", "one"}});
  std::vector<json> doubled = {item("Submenu", {{"items", {rid_of(one), rid_of(one)}}})};
  // Each step holds the previous submenu twice: doubled[1] shows 2 + 2 × 2 = 6 items, matching
  // 2^(1+2) - 2.
  while (doubled.size() < 13) {
    doubled.push_back(item("Submenu", {{"items", {rid_of(doubled.back()), rid_of(doubled.back())}}}));
  }
  // A submenu shown twice in a menu: what it holds counts twice there.
  json pair = item("Submenu");
  // `pair` is shown twice inside `twice`, so every item put under `pair` counts double for
  // `twice`.
  json twice = item("Menu", {{"items", {rid_of(pair), rid_of(pair)}}});

  const std::string too_deep = "menus nest at most 32 levels deep: putting menu item ";
  struct Case {
    const char* what;
    std::string command;
    json args;
    std::string refusal;
  };
  // Each case states the rule it breaks; all must be refused with the given text and change
  // nothing.
  const std::vector<Case> cases = {
      {"append below the deepest item",
       "core:menu|append",
       {{"rid", bottom["rid"]}, {"items", {rid_of(two)}}},
       too_deep + two["rid"].dump() + " into menu item " + bottom["rid"].dump() + " would make 33 levels"},
      {"prepend",
       "core:menu|prepend",
       {{"rid", bottom["rid"]}, {"items", {rid_of(two)}}},
       too_deep + two["rid"].dump() + " into menu item " + bottom["rid"].dump() + " would make 33 levels"},
      {"insert",
       "core:menu|insert",
       {{"rid", bottom["rid"]}, {"items", {rid_of(two)}}, {"position", 1}},
       too_deep + two["rid"].dump() + " into menu item " + bottom["rid"].dump() + " would make 33 levels"},
      {"a deep tree into a menu",
       "core:menu|append",
       {{"rid", menu["rid"]}, {"items", {rid_of(deep)}}},
       too_deep + deep["rid"].dump() + " into menu " + menu["rid"].dump() + " would make 33 levels"},
      {"a deep tree into a new submenu",
       "core:menu|new",
       {{"kind", "Submenu"}, {"items", {rid_of(deep)}}},
       too_deep + deep["rid"].dump() + " into the new submenu would make 33 levels"},
      {"a doubling tree one level past the drawn-out limit",
       "core:menu|new",
       {{"kind", "Submenu"}, {"items", {rid_of(doubled[12]), rid_of(doubled[12])}}},
       "menus hold at most 20000 items when drawn out: putting 2 items into the new submenu would make the new "
       "submenu hold 32766"},
      {"a tree that fits where it is put but not in the menu above, which shows it twice",
       "core:menu|append",
       {{"rid", pair["rid"]}, {"items", {rid_of(doubled[12])}}},
       "menus hold at most 20000 items when drawn out: putting menu item " + doubled[12]["rid"].dump() +
           " into menu item " + pair["rid"].dump() + " would make menu " + twice["rid"].dump() + " hold 32768"},
      {"a menu's own submenu below itself",
       "core:menu|append",
       {{"rid", bottom["rid"]}, {"items", {rid_of(first)}}},
       "submenu " + first["rid"].dump() + " cannot be put into itself"},
  };
  // `what` is printed on failure so a broken case can be named.
  for (const Case& c : cases) EXPECT_EQ(refused(c.command, c.args), c.refusal) << c.what;

  // Nothing changed; the tree answers and goes like any other.
  EXPECT_EQ(ok("core:menu|items", {{"rid", bottom["rid"]}}), json::array({leaf}));
  EXPECT_EQ(ok("core:menu|get", {{"rid", menu["rid"]}, {"id", "leaf"}}), leaf);
  EXPECT_EQ(ok("core:menu|get", {{"rid", menu["rid"]}, {"id", "nope"}}), nullptr);
  // A menu with deep nesting closes like any other resource.
  EXPECT_EQ(ok("core:resources|close", {{"rid", menu["rid"]}}), nullptr);
  // Taken out of the deep place, the same tree fits.
  ok("core:menu|remove_at", {{"rid", first["rid"]}, {"position", 0}});
  ok("core:menu|append", {{"rid", bottom["rid"]}, {"items", {rid_of(two)}}});

  // Nothing was put into the submenu shown twice. Filled to exactly the limit
  // (2 × (1 + 8190 + 1808) items drawn out) it is taken; one more item in the
  // lowest submenu shows 2 × 2^11 more times there and is refused.
  EXPECT_EQ(ok("core:menu|items", {{"rid", pair["rid"]}}), json::array());
  // doubled[11] shows 2^13 - 2 = 8190 items, so `pair` counts itself, that entry and the 8190
  // below it.
  ok("core:menu|append", {{"rid", pair["rid"]}, {"items", {rid_of(doubled[11])}}});
  ok("core:menu|append", {{"rid", pair["rid"]}, {"items", json::array({rid_of(one)})}});
  // An item appended and taken out again, leaving `pair` holding only doubled[11].
  ok("core:menu|remove_at", {{"rid", pair["rid"]}, {"position", 1}});
  std::vector<json> filler(1808, rid_of(one));
  // With 1808 more items `pair` counts 1 + 1 + 8190 + 1808 = 10000, shown twice in `twice` for
  // 20000, exactly the limit; the same counting gives 2 × (1 + 1 + 16382) = 32768 in the earlier
  // case.
  ok("core:menu|append", {{"rid", pair["rid"]}, {"items", filler}});
  // doubled[0] occurs 2^11 = 2048 times inside doubled[11], and `pair` is shown twice, so one more
  // item under it adds 4096 items: 20000 + 4096 = 24096.
  EXPECT_EQ(refused("core:menu|append", {{"rid", doubled[0]["rid"]}, {"items", {rid_of(one)}}}),
            "menus hold at most 20000 items when drawn out: putting menu item " + one["rid"].dump() +
                " into menu item " + doubled[0]["rid"].dump() + " would make menu " + twice["rid"].dump() +
                " hold 24096");
  // The refused append left doubled[0] with its two items.
  EXPECT_EQ(ok("core:menu|items", {{"rid", doubled[0]["rid"]}}), json::array({one, one}));
  // Shown once, the same tree has room again.
  ok("core:menu|remove_at", {{"rid", twice["rid"]}, {"position", 1}});
  ok("core:menu|append", {{"rid", pair["rid"]}, {"items", {rid_of(one)}}});
}

// Popup coordinates must fit a signed 32-bit integer; floating and integer values outside that
// range are refused during argument parsing.
TEST_F(CoreGroups, PopupPointsOutsideTheWindowSystemsIntegersAreRefused) {
  json menu = item("Menu", {{"items", {rid_of(item("MenuItem"))}}});
  const std::string prefix = "invalid args `";
  const std::string range = ", expected a number from -2147483648 to 2147483647";
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"x", 1e308}, {"y", 10}}, "x` for command `core:menu|popup`: invalid value: floating point `1e+308`" + range},
      {{{"x", 10}, {"y", -1e308}}, "y` for command `core:menu|popup`: invalid value: floating point `-1e+308`" + range},
      {{{"x", 2147483648u}}, "x` for command `core:menu|popup`: invalid value: integer `2147483648`" + range},
      {{{"y", -2147483648.5}},
       "y` for command `core:menu|popup`: invalid value: floating point `-2147483648.5`" + range},
  };
  // The structured binding copies each case, so writing "rid" into `args` leaves `cases`
  // unchanged.
  for (auto [args, refusal] : cases) {
    args["rid"] = menu["rid"];
    EXPECT_EQ(refused("core:menu|popup", args), prefix + refusal) << args;
  }
  // No popup point was recorded, so none of the refused calls showed anything.
  EXPECT_FALSE(app_.runtime().popup_point("main")) << "a refused popup was shown";
  // Both ends of the range are accepted: the limits are inclusive.
  ok("core:menu|popup", {{"rid", menu["rid"]}, {"x", -2147483648}, {"y", 2147483647}});
}

// Every refusal below must leave the menus as built: `sub` with two items and `menu` with one,
// checked at the end.
TEST_F(CoreGroups, MenuChangesThatMakeNoSenseAreRefusedAndChangeNothing) {
  json a = item("MenuItem", {{"text", "A"}});
  json sub = item("Submenu", {{"text", "Sub"}, {"items", {rid_of(a)}}});
  json inner = item("Submenu", {{"text", "Inner"}});
  json menu = item("Menu", {{"items", {rid_of(sub)}}});
  const std::string sub_rid = sub["rid"].dump(), menu_rid = menu["rid"].dump(), a_rid = a["rid"].dump();

  // `sub` now holds [a, inner], so putting `sub` into `inner` would form a cycle.
  ok("core:menu|append", {{"rid", sub["rid"]}, {"items", {rid_of(inner)}}});
  EXPECT_EQ(refused("core:menu|append", {{"rid", inner["rid"]}, {"items", {rid_of(sub)}}}),
            "submenu " + sub_rid + " cannot be put into itself");
  EXPECT_EQ(refused("core:menu|append", {{"rid", sub["rid"]}, {"items", {rid_of(menu)}}}),
            "menu " + menu_rid + " cannot be put into another menu; put a submenu there instead");
  EXPECT_EQ(refused("core:menu|append", {{"rid", a["rid"]}, {"items", {rid_of(inner)}}}),
            "menu item " + a_rid + " is not a menu or submenu and holds no items");
  // `sub` holds 2 items, so insert positions run 0 to 2 and 3 is past the end.
  EXPECT_EQ(refused("core:menu|insert", {{"rid", sub["rid"]}, {"items", {rid_of(a)}}, {"position", 3}}),
            "position 3 is past the end of menu " + sub_rid + ", which holds 2 items");
  EXPECT_EQ(refused("core:menu|remove_at", {{"rid", menu["rid"]}, {"position", 1}}),
            "position 1 is past the end of menu " + menu_rid + ", which holds 1 items");
  // `a` is in `sub`, not directly in `menu`; `remove` looks only at the menu's own items.
  EXPECT_EQ(refused("core:menu|remove", {{"rid", menu["rid"]}, {"item", a["rid"]}}),
            "menu item " + a_rid + " is not in menu " + menu_rid);
  EXPECT_EQ(refused("core:menu|is_checked", {{"rid", a["rid"]}}), "menu item " + a_rid + " is not a check item");
  EXPECT_EQ(refused("core:menu|set_icon", {{"rid", a["rid"]}}), "menu item " + a_rid + " is not an icon item");
  EXPECT_EQ(refused("core:menu|set_as_window_menu", {{"rid", sub["rid"]}}), "menu item " + sub_rid + " is not a menu");
  EXPECT_EQ(refused("core:menu|set_as_help_menu", {{"rid", menu["rid"]}}), "menu " + menu_rid + " is not a submenu");
  EXPECT_EQ(refused("core:menu|set_accelerator", {{"rid", a["rid"]}, {"accelerator", "Ctrl+Nope"}}),
            "invalid accelerator `Ctrl+Nope`: unknown key `Nope`");
  EXPECT_EQ(refused("core:menu|new", {{"kind", "Toolbar"}}),
            "invalid args `kind` for command `core:menu|new`: unknown menu kind `Toolbar`, expected one of "
            "Menu, MenuItem, Submenu, Predefined, Check, Icon");
  EXPECT_EQ(refused("core:menu|new", {{"kind", "Predefined"}, {"item", "Explode"}}),
            "unknown predefined menu item `Explode`");
  // An unknown id in the item list refuses the whole `new`, so no partly filled menu is made.
  EXPECT_EQ(refused("core:menu|new", {{"kind", "Menu"}, {"items", {99999}}}), "resource id 99999 is not known");

  EXPECT_EQ(ok("core:menu|items", {{"rid", sub["rid"]}}).size(), 2u);
  EXPECT_EQ(ok("core:menu|items", {{"rid", menu["rid"]}}).size(), 1u);
}

// Checks that a window menu is drawn for its window only, is redrawn on edits, and that clicks
// reach the page as "menu-item-click" events.
TEST_F(CoreGroups, WindowMenuIsShownAndRedrawnAndItsClicksReachThePage) {
  listen_to_clicks();
  json quit = item("MenuItem", {{"id", "quit"}, {"text", "Quit"}});
  json wrap = item("Check", {{"id", "wrap"}, {"text", "Wrap"}});
  json file = item("Submenu", {{"text", "File"}, {"items", {rid_of(quit), rid_of(wrap)}}});
  json menu = item("Menu", {{"items", {rid_of(file)}}});

  EXPECT_EQ(ok("core:menu|set_as_window_menu", {{"rid", menu["rid"]}}), nullptr);
  // `menu_bar_texts` lists the texts of the top-level entries drawn in that window's bar.
  EXPECT_EQ(app_.runtime().menu_bar_texts("main"), (std::vector<std::string>{"File"}));
  EXPECT_TRUE(app_.runtime().menu_bar_texts("second").empty());
  // Changing a submenu's text redraws the bar with no further call.
  ok("core:menu|set_text", {{"rid", file["rid"]}, {"text", "Document"}});
  EXPECT_EQ(app_.runtime().menu_bar_texts("main"), (std::vector<std::string>{"Document"}));

  // Simulates a click by the item's page id; the assertion requires the item to be found in the
  // drawn menu.
  ASSERT_TRUE(app_.runtime().choose_menu_item("main", "quit"));
  ASSERT_TRUE(app_.runtime().choose_menu_item("main", "wrap"));
  // Plain items report "checked" as null; the check item, unchecked by default, reports true
  // because the click toggled it before the event was sent.
  EXPECT_EQ(clicks(), (std::vector<json>{{{"id", "quit"}, {"rid", quit["rid"]}, {"checked", nullptr}},
                                         {{"id", "wrap"}, {"rid", wrap["rid"]}, {"checked", true}}}));
  EXPECT_EQ(ok("core:menu|is_checked", {{"rid", wrap["rid"]}}), true);

  // A window menu replaced answers the one it replaces.
  json other = item("Menu");
  // Setting a new window menu answers the record of the one it replaced; the empty new menu leaves
  // the bar empty.
  EXPECT_EQ(ok("core:menu|set_as_window_menu", {{"rid", other["rid"]}}), menu);
  EXPECT_TRUE(app_.runtime().menu_bar_texts("main").empty());
}

TEST_F(CoreGroups, AppMenuShowsInWindowsWithoutTheirOwn) {
  // The default menu is built from resources of the calling page, so its parts can be read and
  // reused.
  json menu = ok("core:menu|create_default");
  EXPECT_EQ(ok("core:menu|set_as_app_menu", {{"rid", menu["rid"]}}), nullptr);
  const std::vector<std::string> standard{"File", "Edit", "View", "Window", "Help"};
  EXPECT_EQ(app_.runtime().menu_bar_texts("main"), standard);
  EXPECT_EQ(app_.runtime().menu_bar_texts("second"), standard);
  // The default menu's items are resources of the page too.
  json edit = ok("core:menu|items", {{"rid", menu["rid"]}})[1];
  EXPECT_EQ(ok("core:menu|text", {{"rid", edit["rid"]}}), "Edit");
  // Only submenus may be made the help menu; "Edit" is one, so this answers null.
  EXPECT_EQ(ok("core:menu|set_as_help_menu", {{"rid", edit["rid"]}}), nullptr);

  // Both the submenu and the menu are made by the second page, since a window's page can only use
  // its own resources.
  json own = item("Menu", {{"items", {rid_of(item("Submenu", {{"text", "Own"}}, "second"))}}}, "second");
  ok("core:menu|set_as_window_menu", {{"rid", own["rid"]}}, "second");
  // A window menu shows in its window in place of the app menu, while other windows keep the app
  // menu.
  EXPECT_EQ(app_.runtime().menu_bar_texts("second"), (std::vector<std::string>{"Own"}));
  EXPECT_EQ(app_.runtime().menu_bar_texts("main"), standard);
}

TEST_F(CoreGroups, PopupOpensAtThePointAndItsClickReachesThePage) {
  listen_to_clicks();
  json copy = item("MenuItem", {{"id", "copy-link"}, {"text", "Copy link"}});
  json menu = item("Menu", {{"items", {rid_of(copy)}}});
  // x is given as 40.5 and kept as a fraction, as `popup_point` shows below.
  EXPECT_EQ(ok("core:menu|popup", {{"rid", menu["rid"]}, {"x", 40.5}, {"y", 12}}), nullptr);
  EXPECT_EQ(app_.runtime().popup_texts("main"), (std::vector<std::string>{"Copy link"}));
  auto at = app_.runtime().popup_point("main");
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->x, 40.5);
  EXPECT_EQ(at->y, 12);
  ASSERT_TRUE(app_.runtime().choose_menu_item("main", "copy-link"));
  // One click gives exactly one event; the popup item reaches the page like a window menu item.
  EXPECT_EQ(clicks().size(), 1u);

  // Only menus and submenus can be shown as a popup.
  EXPECT_EQ(refused("core:menu|popup", {{"rid", copy["rid"]}}),
            "menu item " + copy["rid"].dump() + " is not a menu or submenu");
  // A named target window must be open; the unknown label is refused.
  EXPECT_EQ(refused("core:menu|popup", {{"rid", menu["rid"]}, {"window", "nowhere"}}),
            "no open window has the label \"nowhere\"");
}

TEST_F(CoreGroups, IconItemsTakeImagesAndPredefinedItemsActWithoutTellingThePage) {
  listen_to_clicks();
  json image = ok("core:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  // The icon item holds the image by its resource id.
  json logo = item("Icon", {{"id", "logo"}, {"text", "Logo"}, {"icon", image["rid"]}});
  json quit = item("Predefined", {{"item", "Quit"}});
  json paste = item("Predefined", {{"item", "Paste"}, {"text", "Paste here"}});
  // A predefined item takes its standard text when none is given, and the given text otherwise.
  EXPECT_EQ(ok("core:menu|text", {{"rid", quit["rid"]}}), "Quit");
  EXPECT_EQ(ok("core:menu|text", {{"rid", paste["rid"]}}), "Paste here");
  json menu = item("Menu", {{"items", {rid_of(logo), rid_of(quit), rid_of(paste)}}});
  ok("core:menu|set_as_window_menu", {{"rid", menu["rid"]}});

  // An icon must be an image; a menu id is refused and named by its kind.
  EXPECT_EQ(refused("core:menu|set_icon", {{"rid", logo["rid"]}, {"icon", menu["rid"]}}),
            "resource id " + menu["rid"].dump() + " is a menu, not an image");
  // A null icon clears the item's image without closing the image resource.
  ok("core:menu|set_icon", {{"rid", logo["rid"]}, {"icon", nullptr}});
  // The image stays usable after the item lets it go, and the item after the image is closed.
  ok("core:menu|set_icon", {{"rid", logo["rid"]}, {"icon", image["rid"]}});
  // Closing the image after it was set leaves the item working, as the click on "logo" below
  // shows.
  ok("core:resources|close", {{"rid", image["rid"]}});

  // The predefined Quit item is chosen by its answered id; it acts on its own and sends no event,
  // so only "logo" appears in the clicks.
  ASSERT_TRUE(app_.runtime().choose_menu_item("main", quit["id"]));
  ASSERT_TRUE(app_.runtime().choose_menu_item("main", "logo"));
  EXPECT_EQ(clicks(), (std::vector<json>{{{"id", "logo"}, {"rid", logo["rid"]}, {"checked", nullptr}}}));
}

// --- tray ---

TEST_F(CoreGroups, TrayIsRefusedWithTheBackendsTextWhereTheDesktopHasNone) {
  // By default the backend has no tray; `new` is refused with the backend's own text, and lookups
  // answer null instead of failing.
  EXPECT_EQ(refused("core:tray|new", {{"id", "status"}}), "no status notifier in this test");
  EXPECT_EQ(ok("core:tray|get_by_id", {{"id", "status"}}), nullptr);
  EXPECT_TRUE(app_.runtime().trays().empty());
}

// Same fixture, but with the in-process backend reporting a tray, so tray icons can actually be
// made.
class CoreGroupsWithTray : public CoreGroups {
 protected:
  CoreGroupsWithTray() : CoreGroups(with_tray()) {}
  static testing::InProcessOptions with_tray() {
    testing::InProcessOptions options;
    options.tray_available = true;
    return options;
  }
};

TEST_F(CoreGroupsWithTray, TrayIconsAreShownChangedAndRemoved) {
  // 2 × 2 pixels take 16 bytes, all set to 7.
  json image = ok("core:image|new", {{"rgba", std::vector<int>(16, 7)}, {"width", 2}, {"height", 2}});
  json show = item("MenuItem", {{"text", "Show"}});
  json menu = item("Menu", {{"items", {rid_of(show)}}});
  json tray = ok("core:tray|new", {{"id", "status"},
                                   {"icon", image["rid"]},
                                   {"menu", menu["rid"]},
                                   {"tooltip", "All synced"},
                                   {"title", "Orvane"}});
  // A new tray answers only its resource id and the page's id, and `get_by_id` answers the same
  // record.
  EXPECT_EQ(tray, (json{{"rid", tray["rid"]}, {"id", "status"}}));
  EXPECT_EQ(ok("core:tray|get_by_id", {{"id", "status"}}), tray);
  // Tray ids are unique: a second `new` with "status" is refused while the first exists.
  EXPECT_EQ(refused("core:tray|new", {{"id", "status"}}), "a tray icon with the id \"status\" already exists");

  // `trays()` returns a snapshot of what is shown, which is why it is read again after the
  // changes.
  auto shown = app_.runtime().trays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].tooltip, "All synced");
  EXPECT_EQ(shown[0].icon_width, 2u);
  EXPECT_EQ(shown[0].menu_texts, (std::vector<std::string>{"Show"}));

  ok("core:tray|set_tooltip", {{"rid", tray["rid"]}, {"tooltip", nullptr}});
  ok("core:tray|set_title", {{"rid", tray["rid"]}, {"title", "Syncing"}});
  ok("core:tray|set_visible", {{"rid", tray["rid"]}, {"visible", false}});
  ok("core:tray|set_icon", {{"rid", tray["rid"]}, {"icon", nullptr}});
  // The in-process backend answers null for the tray's rectangle.
  EXPECT_EQ(ok("core:tray|rect", {{"rid", tray["rid"]}}), nullptr);
  // A tray menu must be a menu or submenu; a plain item is refused and the earlier menu stays.
  EXPECT_EQ(refused("core:tray|set_menu", {{"rid", tray["rid"]}, {"menu", show["rid"]}}),
            "menu item " + show["rid"].dump() + " is not a menu or submenu");
  shown = app_.runtime().trays();
  ASSERT_EQ(shown.size(), 1u);
  // A null tooltip clears it, and a null icon leaves a width of 0.
  EXPECT_EQ(shown[0].tooltip, std::nullopt);
  EXPECT_EQ(shown[0].title, "Syncing");
  EXPECT_FALSE(shown[0].visible);
  EXPECT_EQ(shown[0].icon_width, 0u);
  // A change to the menu itself is checked where the desktop reads it, in the window tests.

  EXPECT_EQ(ok("core:tray|remove_by_id", {{"id", "status"}}), nullptr);
  EXPECT_TRUE(app_.runtime().trays().empty());
  // Removing by id also frees the tray's resource id, so later calls by rid are answered "not
  // known".
  EXPECT_EQ(refused("core:tray|remove_by_id", {{"id", "status"}}), "no tray icon has the id \"status\"");
  EXPECT_EQ(refused("core:tray|set_title", {{"rid", tray["rid"]}, {"title", "x"}}),
            "resource id " + tray["rid"].dump() + " is not known");
}

TEST_F(CoreGroupsWithTray, WindowThatGoesTakesItsTrayIconsWithIt) {
  ok("core:tray|new", {{"id", "second-status"}}, "second");
  ok("core:tray|new", {{"id", "main-status"}});
  ASSERT_EQ(app_.runtime().trays().size(), 2u);
  // Closes the second window directly on the UI thread; the result is discarded and `find_window`
  // is assumed to find it.
  app_.runtime().on_ui([&] { (void)app_.runtime().find_window("second")->close(); });
  // Only the tray made by the main page remains: trays go with the window whose page made them.
  auto shown = app_.runtime().trays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, "main-status");
}

}  // namespace
}  // namespace orvane::shell
