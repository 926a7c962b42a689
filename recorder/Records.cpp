/*
 * Gives the live and the opened recording zeroed arrays of capacity samples for each channel and
 * for the times, and resets their count, flags, name and last index.
 */
#include "recorder/Records.h"

namespace recorder {

void InitializeRecorder(RecorderState& state, int capacity)
{
    for (RecordControlType* r : {&state.RecordControl, &state.OpenControl}) {
        for (auto& values : r->Values)
            values.allocate(static_cast<std::size_t>(capacity));
        r->Times.allocate(static_cast<std::size_t>(capacity));
        r->Count = 0;
        r->Active = 0;
        r->FileName.clear();
        r->LastIndex = 0;
    }
}

} // namespace recorder
