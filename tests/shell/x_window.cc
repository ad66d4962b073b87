/*
 * Reads a window's state as other X clients see it by running xwininfo and xprop as child
 * processes and parsing their text. XWindow::find turns a title into the hex id that xwininfo
 * prints; every later query passes that id and the stored environment back to the tools.
 * run_x_tool turns any failure into empty output. Each parser then treats empty or unmatched text
 * as absent: no geometry, an empty name, no states, no extents, or not active.
 */
#include "x_window.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>

namespace orvane::testing {

namespace {

// Takes the integer after "label:" and whitespace, or -1 when absent; for example, "Width: 800"
// with the label "Width" gives 800.
int field(const std::string& text, const std::string& label) {
  std::smatch match;
  std::regex pattern(label + R"(:\s+(-?\d+))");
  return std::regex_search(text, match, pattern) ? std::stoi(match[1].str()) : -1;
}

std::optional<XGeometry> parse_geometry(const std::string& text) {
  // Text with no Width field, such as the empty output of a failed run, yields no geometry.
  if (text.find("Width:") == std::string::npos) return std::nullopt;
  XGeometry geometry;
  geometry.x = field(text, "Absolute upper-left X");
  geometry.y = field(text, "Absolute upper-left Y");
  geometry.width = field(text, "Width");
  geometry.height = field(text, "Height");
  geometry.viewable = text.find("Map State: IsViewable") != std::string::npos;
  return geometry;
}

// The text after "= " of an xprop line, or empty.
std::string value_of(const std::string& line) {
  // For the line NAME = "Main" followed by a newline, the result is "Main" with its quotes and
  // newline still attached.
  auto equals = line.find("= ");
  return equals == std::string::npos ? std::string() : line.substr(equals + 2);
}

}  // namespace

std::string run_x_tool(const e2e::Environment& env, const std::vector<std::string>& argv) {
  // Works on a copy, so the caller's environment keeps its own locale.
  e2e::Environment utf8 = env;
  utf8["LC_ALL"] = "C.UTF-8";  // xprop writes other texts' bytes as octal escapes
  auto run = e2e::run_program(argv, utf8, std::chrono::seconds(20));
  // A program that could not start, was stopped within the 20-second limit, or exited nonzero
  // gives empty text.
  if (!run || !run->status.exited || run->status.code != 0) return {};
  return run->stdout_text;
}

std::optional<XWindow> XWindow::find(const e2e::Environment& env, const std::string& title) {
  std::string text = run_x_tool(env, {"xwininfo", "-name", title});
  std::smatch match;
  // Keeps the first id that xwininfo prints.
  if (!std::regex_search(text, match, std::regex(R"(Window id: (0x[0-9a-f]+))"))) return std::nullopt;
  return XWindow(env, match[1].str());
}

std::optional<XGeometry> XWindow::geometry() const {
  return parse_geometry(run_x_tool(env_, {"xwininfo", "-id", id_}));
}

std::string XWindow::xprop(const std::string& property) const {
  return run_x_tool(env_, {"xprop", "-id", id_, property});
}

std::string XWindow::name() const {
  std::string value = value_of(xprop("_NET_WM_NAME"));
  while (!value.empty() && (value.back() == '\n' || value.back() == '"')) value.pop_back();
  return value.starts_with('"') ? value.substr(1) : value;
}

std::vector<std::string> XWindow::states() const {
  std::vector<std::string> atoms;
  std::stringstream list(value_of(xprop("_NET_WM_STATE")));
  // Splits on commas and removes spaces and newlines, so "_NET_WM_STATE_MAXIMIZED_VERT,
  // _NET_WM_STATE_HIDDEN" plus a newline gives two atoms.
  for (std::string atom; std::getline(list, atom, ',');) {
    atom.erase(std::remove_if(atom.begin(), atom.end(), [](char c) { return c == ' ' || c == '\n'; }), atom.end());
    if (!atom.empty()) atoms.push_back(atom);
  }
  return atoms;
}

bool XWindow::has_state(const std::string& atom) const {
  auto atoms = states();
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

std::vector<int> XWindow::frame_extents() const {
  std::vector<int> extents;
  std::stringstream list(value_of(xprop("_NET_FRAME_EXTENTS")));
  // "0, 0, 28, 0" gives {0, 0, 28, 0}; a single part that stoi rejects empties the whole result.
  for (std::string number; std::getline(list, number, ',');) {
    try {
      extents.push_back(std::stoi(number));
    } catch (const std::exception&) {
      return {};
    }
  }
  return extents;
}

bool XWindow::active() const {
  std::string text = run_x_tool(env_, {"xprop", "-root", "_NET_ACTIVE_WINDOW"});
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(R"(window id # (0x[0-9a-f]+))"))) return false;
  // Compares the ids as numbers, so ids written with different leading zeros still match, such as
  // 0x0400003 and 0x400003.
  return std::stoul(match[1].str(), nullptr, 16) == std::stoul(id_, nullptr, 16);
}

std::optional<XGeometry> screen_geometry(const e2e::Environment& env) {
  // Parses the root window with the same parser, so a failed run also gives no geometry here.
  return parse_geometry(run_x_tool(env, {"xwininfo", "-root"}));
}

}  // namespace orvane::testing
