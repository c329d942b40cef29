#pragma once
// The mods host of the stand-in: "/zunmods/getModInfos.php" (a mod's id, name and owner, or the
// install check) and "/zunmods/image/ID.png", from "mods.json" and the folder "mods/" of its data
// folder ("mods.json" is written with the shipped mods on first use).
#include <filesystem>
#include <optional>

#include "tools/web/web_service.h"

namespace WebStandIn {
// The answer to a mods path; nullopt for any other path.
std::optional<Answer> ModsAnswer(const Call& call, const std::filesystem::path& dataFolder);
}
