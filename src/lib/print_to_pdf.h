// Printing a window's page to a PDF file from an async-runtime worker: the
// print job goes to the UI thread through the window's job queue, and the
// worker waits for its one outcome on a result channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "common/result.h"
#include "shell/window.h"

namespace orvane::lib {

inline constexpr std::chrono::seconds PRINT_TIMEOUT{120};

// The page in inches as printed: 0 is Letter, any other size A4; an
// orientation of 1 is landscape (width and height swapped), any other portrait.
shell::PdfPrintRequest pdf_print_request(const std::filesystem::path& output, std::uint32_t page_size,
                                         std::uint32_t page_orientation);

// Blocks the calling thread (never the UI thread) for at most `timeout`.
// An outcome that arrives after the wait ended is dropped.
Status print_to_pdf(const std::shared_ptr<shell::Window>& window, const std::filesystem::path& output,
                    std::uint32_t page_size, std::uint32_t page_orientation,
                    std::chrono::milliseconds timeout = PRINT_TIMEOUT);

}  // namespace orvane::lib
