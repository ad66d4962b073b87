/*
 * Keeps the map from ids to resources behind the per-window access rules; an entry leaves the map
 * before its resource is released, so clean-up runs only after the map has finished changing.
 */
#include "shell/resource_table.h"

#include <utility>

namespace orvane::shell {

ResourceId ResourceTable::add(const std::string& owner, std::shared_ptr<Resource> resource) {
  // Ids count up from 1, one per add, whatever has been closed since.
  ResourceId rid = next_++;
  resource->rid_ = rid;
  entries_.emplace(rid, Entry{owner, std::move(resource)});
  return rid;
}

Result<std::shared_ptr<Resource>> ResourceTable::get(const std::string& owner, ResourceId rid) const {
  auto it = entries_.find(rid);
  // Another window's resource is as unknown to this page as a closed one.
  if (it == entries_.end() || it->second.owner != owner) {
    return make_error("resource id " + std::to_string(rid) + " is not known");
  }
  return it->second.resource;
}

Status ResourceTable::close(const std::string& owner, ResourceId rid) {
  if (auto found = get(owner, rid); !found) return Error{found.error()};
  // Move the resource out first: freeing it may run native clean-up.
  auto node = entries_.extract(rid);
  node.mapped().resource.reset();
  return {};
}

void ResourceTable::forget_window(const std::string& owner) {
  std::vector<std::shared_ptr<Resource>> freed;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner == owner) {
      // The resources are held in `freed` until the function returns, so their destructors run
      // only after the loop has finished erasing.
      freed.push_back(std::move(it->second.resource));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string ResourceTable::article(std::string_view noun) {
  // The article is chosen by the first letter: "image" gives "an image", "menu" gives "a menu".
  bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(noun);
}

}  // namespace orvane::shell
