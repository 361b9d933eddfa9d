#pragma once
// The files of a result folder beside the streamed CSVs, each written whole: run.json (at the
// start, and again with the end time) and a campaign's module.csv.
#include <string>

#include "measure/RunFolderFiles.h"
#include "measure/SoftwareVersion.h"

namespace kelvara::cli {

using measure::BoardRecordOf;
using measure::SoftwareText;
using measure::WriteFolderFile;

}  // namespace kelvara::cli
