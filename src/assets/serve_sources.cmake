# The `orvane` scheme handler and its responses, part of orvane_assets.
find_package(utf8cpp REQUIRED)
target_sources(orvane_assets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/asset_response.cc
  ${CMAKE_CURRENT_LIST_DIR}/media_types.cc
  ${CMAKE_CURRENT_LIST_DIR}/serve_asset_path.cc
  ${CMAKE_CURRENT_LIST_DIR}/serve_asset_request.cc)
target_link_libraries(orvane_assets PRIVATE CURL::libcurl utf8cpp)
# Lets other folders (bench/) see that the handler is part of orvane_assets.
set_property(TARGET orvane_assets PROPERTY ORVANE_SERVES_SCHEME ON)
