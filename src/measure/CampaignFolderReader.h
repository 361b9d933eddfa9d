#pragma once
// A campaign's results.csv and points.csv read back into its runs, so that an exported campaign
// can be redrawn (and analysed again) later. Readings are written in their shortest exact form,
// so the runs read back are the runs that were written.
#include <string>
#include <vector>

#include "measure/SweepRun.h"

namespace kelvara::measure {

struct CampaignFolderReading {
    std::vector<SweepRun> runs;  // one per step of results.csv, in step order
    std::string error;           // when the folder could not be read: which file, which line, what
};

CampaignFolderReading ReadCampaignFolder(const std::string& folder);

}  // namespace kelvara::measure
