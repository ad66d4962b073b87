# Tests of the `orvane` scheme handler, part of the assets test executable.
target_sources(orvane_assets_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/serve_asset_request_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/serve_asset_response_test.cc)
