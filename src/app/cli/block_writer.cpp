/*
 * Writes the gathered block; after a short write, later blocks are dropped.
 */
#include "app/cli/block_writer.h"

namespace kymo::cli {

bool BlockWriter::flush() {
  if (used_ > 0 && ok_) ok_ = std::fwrite(block_.data(), 1, used_, file_) == used_;
  used_ = 0;
  return ok_;
}

}  // namespace kymo::cli
