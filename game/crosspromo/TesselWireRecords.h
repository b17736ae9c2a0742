// Wire records of the cross-promotion catalogue, each read from a {"Data": [...]} object
// with JsonHelper::FromJson:
// - "/tesselads/scripts/fetchcpproject.php" answers two lines: line 1 holds CrossPromoId records
//   (the server writes the member as "Id"; the client renames every "Id" of line 1 to "Project"
//   before parsing), line 2 holds PromoText records;
// - "/tesselads/scripts/fetchcpadurl.php" answers CrossPromoURL records.
#pragma once

#include <cstdint>
#include <string>

struct CrossPromoId {
    int32_t Project = 0;

    template <class V> void Reflect(V& v) { v.Field("Project", Project); }
};

struct PromoText {
    int32_t Project = 0;
    std::string PromoMessage;

    template <class V> void Reflect(V& v) {
        v.Field("Project", Project);
        v.Field("PromoMessage", PromoMessage);
    }
};

// One file of a campaign: its game's name and store link, the ad kind (an AdTypes value) and the
// file link, a relative path that begins with the campaign's project-number folder ("1002/icon.png").
struct CrossPromoURL {
    std::string Name;
    int32_t Project = 0;
    int32_t AdType = 0;
    std::string FileLink;
    std::string DownloadLink;

    template <class V> void Reflect(V& v) {
        v.Field("Name", Name);
        v.Field("Project", Project);
        v.Field("AdType", AdType);
        v.Field("FileLink", FileLink);
        v.Field("DownloadLink", DownloadLink);
    }
};
