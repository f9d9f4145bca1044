// TimeFilter: the publication-time window a search asks for.
#pragma once

namespace zv::harvest {

enum class TimeFilter { WithinMonth, WithinWeek, WithinDay, AllTime };
inline constexpr int kTimeFilterCount = 4;

}  // namespace zv::harvest
