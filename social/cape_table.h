#pragma once
// The cape price list, one table for the map server and the cape shop panel:
// resource "Tables/capes", {"capes": [{"cost": gold, "maxGrade": n}, ...]},
// indexed by cape texture number. maxGrade is the worst clan grade allowed to
// buy that cape as its first one (smaller grades are better).
#include <cstdint>
#include <vector>

struct CapeEntry {
    int32_t cost = 0;
    int32_t maxGrade = 0;
};

namespace CapeTable {

// Loaded on first use; an unreadable table is empty (every purchase refused).
const std::vector<CapeEntry>& Capes();
const CapeEntry* At(int32_t textureIndex);
void ResetForTests();

}  // namespace CapeTable
