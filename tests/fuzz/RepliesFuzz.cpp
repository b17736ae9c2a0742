// The game's readers of the back end's replies, as the game applies them: the project record, the
// placement table, the SDK keys (applied by the mediation settings), the promoted projects and the
// ad files. The first byte picks the reply; the rest is its body. A body is read or refused with
// JsonError; nothing else may escape, and an applied SDK-key answer leaves every active value
// trimmed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "engine/testing/TestWorld.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/QuWireRecords.h"
#include "game/crosspromo/TesselWireRecords.h"
#include "game/foundation/Enums.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoWireRecords.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::pair<std::string_view, std::string_view> TwoLines(std::string_view body) {
    const std::size_t split = body.find('\n');
    if (split == std::string_view::npos) {
        return {body, {}};
    }
    std::string_view second = body.substr(split + 1);
    second = second.substr(0, second.find('\n'));
    return {body.substr(0, split), second};
}

bool Trimmed(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return true;
    }
    constexpr std::string_view blanks = " \t\n\r\f\v";
    return blanks.find(text->front()) == std::string_view::npos &&
           blanks.find(text->back()) == std::string_view::npos;
}

engine::testkit::TestWorld& World() {
    static engine::testkit::TestWorld* world = new engine::testkit::TestWorld();
    return *world;
}

void Read(uint8_t which, std::string_view body) {
    switch (which % 5) {
    case 0:
        (void)engine::Json::FromJson<LumoVariables>(body);
        break;
    case 1:
        for (const AdPlacementsServer& row : JsonHelper::FromJson<AdPlacementsServer>(body)) {
            PlacementNames name{};
            PlacementTypes type{};
            (void)engine::EnumFromString(row.Placement, name);
            (void)engine::EnumFromString(row.PlacementType, type);
        }
        break;
    case 2: {
        const auto [line1, line2] = TwoLines(body);
        const auto banners = JsonHelper::FromJson<BannerData>(line1);
        const auto keys = JsonHelper::FromJson<AdIdData>(line2);
        World();
        QuSettings::SetMediationDataFromServer(banners, keys);
        const QuSettings& s = QuSettings::Instance();
        fuzz::Check(Trimmed(s.MEDKEY_Google) && Trimmed(s.MEDKEY_Apple) && Trimmed(s.MEDKEY_Amazon) &&
                        Trimmed(s.Facebook_AppID) && Trimmed(s.FramePlay_GameID),
                    "an active SDK value kept its blanks");
        break;
    }
    case 3: {
        const auto [line1, line2] = TwoLines(body);
        // The game renames "Id" to "Project" in line 1 before reading it.
        std::string renamed(line1);
        for (std::size_t at = renamed.find("\"Id\""); at != std::string::npos;
             at = renamed.find("\"Id\"", at + 9)) {
            renamed.replace(at, 4, "\"Project\"");
        }
        (void)JsonHelper::FromJson<CrossPromoId>(renamed);
        (void)JsonHelper::FromJson<PromoText>(line2);
        break;
    }
    default:
        (void)JsonHelper::FromJson<CrossPromoURL>(body);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        Read(data[0], body);
    } catch (const engine::JsonError&) {
        // A refused reply: the game's waiting routine logs and ends its step.
    }
    return 0;
}
