#include "backend/Service.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/Vocabulary.h"

namespace backend {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kText = "text/plain; charset=utf-8";

// Stored texts were checked as UTF-8 when admitted; should one not be, it is replaced rather
// than failing the reply.
std::string Dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string_view PathOf(std::string_view target) {
    const std::size_t q = target.find('?');
    return q == std::string_view::npos ? target : target.substr(0, q);
}

bool IsFormContentType(std::string_view type) {
    if (type.empty()) {
        return true;
    }
    const std::size_t semi = type.find(';');
    std::string_view base = type.substr(0, semi);
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    if (base.size() != kForm.size()) {
        return false;
    }
    return std::equal(base.begin(), base.end(), kForm.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// What one cached reply costs beyond its key and body: the node, the hash bucket, the strings.
constexpr std::size_t kEntryOverhead = 96;

// True when a field the operations read is longer than its cap. Other fields are bounded by the
// body's cap only: they are never looked at, stored or put into a key.
bool AnyFieldTooLong(const Form& form) {
    for (std::size_t i = 0; i < form.Size(); ++i) {
        const std::string_view name = form.NameAt(i);
        std::size_t cap = 0;
        if (name == "Signature") {
            cap = limits::kSignature;
        } else if (name == "Version") {
            cap = limits::kVersion;
        } else if (name == "Platform" || name == "Brand" || name == "Category") {
            cap = limits::kName;
        } else if (name == "Count" || name.starts_with("ProjectId")) {
            cap = limits::kNumber;
        } else {
            continue;
        }
        if (form.ValueAt(i).size() > cap) {
            return true;
        }
    }
    return false;
}

void AppendKeyPart(std::string& key, std::string_view part) {
    // Length-prefixed, so that no field text can imitate another key.
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

} // namespace

Service::Service(std::unique_ptr<Store> store, const FilesRoot& files, ServiceOptions options)
    : store_(std::move(store)), files_(files), options_(options) {
    dummyHash_ = HashCredential("no project has this credential");
    key_.reserve(256);
}

void Service::Refuse(Reply& reply, std::string_view text) {
    reply.status = 200;
    reply.contentType = kText;
    reply.body.assign(text);
}

void Service::Handle(const Request& request, Reply& reply, std::string& error) {
    const std::string_view path = PathOf(request.target);
    try {
        if (path.starts_with(paths::kFilesPrefix)) {
            if (request.method != Method::Get && request.method != Method::Head) {
                reply.status = 405;
                reply.contentType = kText;
                reply.body = "Method Not Allowed";
                reply.headers = "Allow: GET, HEAD\r\n";
                return;
            }
            FileOp(path.substr(paths::kFilesPrefix.size()), request, reply);
            return;
        }
        if (path == paths::kPubvendors || path == paths::kProbe) {
            if (request.method != Method::Get && request.method != Method::Head) {
                reply.status = 405;
                reply.contentType = kText;
                reply.body = "Method Not Allowed";
                reply.headers = "Allow: GET, HEAD\r\n";
                return;
            }
            if (path == paths::kProbe) {
                reply.status = 204;
                return;
            }
            reply.contentType = kJson;
            reply.body = options_.eea ? R"({"is_request_in_eea_or_unknown":true})"
                                      : R"({"is_request_in_eea_or_unknown":false})";
            if (request.method == Method::Head) {
                reply.headOnly = true;
                reply.bodyLength = reply.body.size();
                reply.body.clear();
            }
            return;
        }
        if (path == paths::kProject || path == paths::kPlacements || path == paths::kSdkKeys ||
            path == paths::kPromoted || path == paths::kAdFiles || path == paths::kAnalytics) {
            if (request.method != Method::Post) {
                reply.status = 405;
                reply.contentType = kText;
                reply.body = "Method Not Allowed";
                reply.headers = "Allow: POST\r\n";
                return;
            }
            if (!IsFormContentType(request.contentType)) {
                reply.status = 415;
                reply.contentType = kText;
                reply.body = "Unsupported Media Type";
                return;
            }
            if (!form_.Parse(request.body, options_.maxFields)) {
                reply.status = 413;
                reply.contentType = kText;
                reply.body = "Payload Too Large";
                return;
            }
            HandlePost(path, request, reply);
            return;
        }
        reply.status = 404;
        reply.contentType = kText;
        reply.body = "Not Found";
    } catch (const std::exception& e) {
        error = e.what();
        reply.Clear();
        reply.status = 500;
        reply.contentType = kText;
        reply.body = "Internal Server Error";
        // The connection is fine, but the store may not be: forget what was cached.
        haveGeneration_ = false;
    }
}

void Service::HandlePost(std::string_view path, const Request&, Reply& reply) {
    if (AnyFieldTooLong(form_)) {
        return Refuse(reply, refusal::kTooLong);
    }
    Refresh();
    if (path == paths::kProject) {
        ProjectRecordOp(reply);
    } else if (path == paths::kPlacements) {
        PlacementsOp(reply);
    } else if (path == paths::kSdkKeys) {
        SdkKeysOp(reply);
    } else if (path == paths::kPromoted) {
        PromotedOp(reply);
    } else if (path == paths::kAnalytics) {
        AnalyticsOp(reply);
    } else {
        AdFilesOp(reply);
    }
}

void Service::Refresh() {
    const uint64_t now = store_->ChangeCounter();
    if (!options_.cache || !haveGeneration_ || now != generation_) {
        ClearReplies();
        projects_.clear();
        adFileSignatures_.clear();
        generation_ = now;
        haveGeneration_ = true;
    }
}

void Service::ClearReplies() {
    replies_.clear();
    cacheBytes_ = 0;
}

const Project* Service::CachedProject(int32_t id) {
    auto it = projects_.find(id);
    if (it == projects_.end()) {
        if (projects_.size() >= options_.maxCacheEntries) {
            projects_.clear();
        }
        it = projects_.emplace(id, store_->FindProject(id)).first;
    }
    return it->second ? &*it->second : nullptr;
}

bool Service::Authorised(int32_t id, std::string_view signature, bool sdk) {
    const CredentialHash given = HashCredential(signature);
    const Project* project = CachedProject(id);
    if (project == nullptr) {
        // Same work as a real comparison, so that timing does not tell which projects exist.
        (void)SameHash(given, dummyHash_);
        return false;
    }
    const CredentialHash& expected =
        sdk && project->sdkSignatureHash ? *project->sdkSignatureHash : project->signatureHash;
    return SameHash(given, expected);
}

bool Service::ServeCached(Reply& reply) {
    const auto it = replies_.find(key_);
    if (it == replies_.end()) {
        ++cacheMisses_;
        return false;
    }
    ++cacheHits_;
    reply.status = 200;
    reply.contentType = it->second.contentType;
    reply.body.assign(it->second.body);
    return true;
}

void Service::Answer(Reply& reply, std::string body, std::string_view contentType, bool cache) {
    reply.status = 200;
    reply.contentType = contentType;
    reply.body.assign(body);
    if (cache) {
        const std::size_t cost = key_.size() + body.size() + kEntryOverhead;
        if (cost > options_.maxCacheBytes) {
            return; // a reply larger than the whole budget is answered, not kept
        }
        if (replies_.size() >= options_.maxCacheEntries || cacheBytes_ + cost > options_.maxCacheBytes) {
            ClearReplies();
        }
        const auto [it, added] = replies_.try_emplace(key_, Cached{std::move(body), contentType});
        if (added) {
            cacheBytes_ += cost;
        }
    }
}

// The start every project operation shares: ProjectId, Signature, Platform and the operation's
// `extra` fields present, the number a number and the platform a known one. Refuses and returns
// nothing on the first fault; the credential is checked by the caller, after its own fields.
std::optional<Service::ProjectFields>
Service::ReadProjectFields(Reply& reply, std::initializer_list<std::string_view> extra) {
    const auto idText = form_.Get("ProjectId");
    const auto signature = form_.Get("Signature");
    const auto platform = form_.Get("Platform");
    bool missing = !idText || !signature || !platform;
    for (std::string_view name : extra) {
        missing = missing || !form_.Get(name);
    }
    if (missing) {
        Refuse(reply, refusal::kMissingField);
        return std::nullopt;
    }
    const auto id = ParseInt32(*idText);
    if (!id) {
        Refuse(reply, refusal::kBadNumber);
        return std::nullopt;
    }
    if (!vocab::Contains(vocab::kPlatforms, *platform)) {
        Refuse(reply, refusal::kBadPlatform);
        return std::nullopt;
    }
    return ProjectFields{*id, *idText, *signature, *platform};
}

// "/lumo/fetchproject.php": ProjectId, Signature, Version, Platform -> the six-member record.
void Service::ProjectRecordOp(Reply& reply) {
    const auto fields = ReadProjectFields(reply, {"Version"});
    if (!fields) {
        return;
    }
    const std::string_view version = *form_.Get("Version");
    if (!Authorised(fields->id, fields->signature, false)) {
        return Refuse(reply, refusal::kCredentials);
    }
    key_.assign("P|");
    AppendKeyPart(key_, fields->idText);
    AppendKeyPart(key_, fields->platform);
    AppendKeyPart(key_, version);
    if (ServeCached(reply)) {
        return;
    }
    const auto record = store_->FindRecord(fields->id, fields->platform, version);
    if (!record) {
        return Answer(reply, std::string(refusal::kNoRecord), kText, true);
    }
    Json j = Json::object();
    j["TestAds"] = record->testAds;
    j["ShowAds"] = record->showAds;
    j["ShowCrossPromo"] = record->showCrossPromo;
    j["EnableLog"] = record->enableLog;
    j["CampaignType"] = record->campaignType;
    j["CampaignOverride"] = record->campaignOverride;
    Answer(reply, Dump(j), kJson, true);
}

// "/lumo/fetchadplacements.php": ProjectId, Signature, Platform -> {"Data":[{Placement, PlacementType,
// Use}]}.
void Service::PlacementsOp(Reply& reply) {
    const auto fields = ReadProjectFields(reply, {});
    if (!fields) {
        return;
    }
    if (!Authorised(fields->id, fields->signature, false)) {
        return Refuse(reply, refusal::kCredentials);
    }
    key_.assign("L|");
    AppendKeyPart(key_, fields->idText);
    AppendKeyPart(key_, fields->platform);
    if (ServeCached(reply)) {
        return;
    }
    const auto placements = store_->Placements(fields->id, fields->platform);
    if (placements.empty() && !store_->FindRecord(fields->id, fields->platform, {})) {
        return Answer(reply, std::string(refusal::kNoPlacements), kText, true);
    }
    Json data = Json::array();
    for (const Placement& p : placements) {
        Json entry = Json::object();
        entry["Placement"] = p.placement;
        entry["PlacementType"] = p.placementType;
        entry["Use"] = p.use;
        data.push_back(std::move(entry));
    }
    Json j = Json::object();
    j["Data"] = std::move(data);
    Answer(reply, Dump(j), kJson, true);
}

namespace {
// The body of the two-line replies: {"Data": first} and {"Data": second} on lines of their own.
std::string TwoLines(Json first, Json second) {
    Json line1 = Json::object();
    line1["Data"] = std::move(first);
    Json line2 = Json::object();
    line2["Data"] = std::move(second);
    return Dump(line1) + "\n" + Dump(line2);
}
} // namespace

// "/qu/fetchServerAdIds.php": Signature, ProjectId, Platform -> banner records line, key records line.
void Service::SdkKeysOp(Reply& reply) {
    const auto fields = ReadProjectFields(reply, {});
    if (!fields) {
        return;
    }
    if (!Authorised(fields->id, fields->signature, true)) {
        return Refuse(reply, refusal::kCredentials);
    }
    // Only the requested platform's records: the game keeps the last non-empty record of each
    // field across platforms, so another platform's records would overwrite its own. Banner records
    // exist for three platforms; a UDP build is sold in Amazon's store and gets Amazon's banner, and
    // UDP's own key records (which the game files under Amazon). Amazon and UDP builds start the
    // mediation SDK with Google's app key, so their answer also carries Google's "ISKey" record
    // (first, so that nothing of Google's can win over their own records).
    key_.assign("K|");
    AppendKeyPart(key_, fields->idText);
    AppendKeyPart(key_, fields->platform);
    if (ServeCached(reply)) {
        return;
    }
    const std::string_view bannerPlatform = fields->platform == "UDP" ? "Amazon" : fields->platform;
    const MediationData data = store_->Mediation(fields->id);
    Json banners = Json::array();
    for (const BannerRecord& b : data.banners) {
        // A non-finite timer would be written as null, which the game cannot read: such a record
        // (stored by something other than the admin command, which refuses it) is left out.
        if (b.platform != bannerPlatform || !std::isfinite(b.adTimer)) {
            continue;
        }
        Json entry = Json::object();
        entry["Platform"] = b.platform;
        entry["BannerSize"] = b.bannerSize;
        entry["BannerPosition"] = b.bannerPosition;
        entry["AdTimer"] = b.adTimer;
        banners.push_back(std::move(entry));
    }
    const bool needsGoogleAppKey = fields->platform == "Amazon" || fields->platform == "UDP";
    Json keys = Json::array();
    for (const KeyRecord& k : data.keys) {
        if (needsGoogleAppKey && k.platform == "Google" && k.network == "ISKey") {
            Json entry = Json::object();
            entry["Platform"] = k.platform;
            entry["Network"] = k.network;
            entry["AdKey"] = k.adKey;
            keys.push_back(std::move(entry));
        }
    }
    for (const KeyRecord& k : data.keys) {
        if (k.platform != fields->platform) {
            continue;
        }
        Json entry = Json::object();
        entry["Platform"] = k.platform;
        entry["Network"] = k.network;
        entry["AdKey"] = k.adKey;
        keys.push_back(std::move(entry));
    }
    if (banners.empty() && keys.empty()) {
        return Answer(reply, std::string(refusal::kNoMediationData), kText, true);
    }
    Answer(reply, TwoLines(std::move(banners), std::move(keys)), kText, true);
}

// "/tesselads/scripts/fetchcpproject.php": ProjectId, Signature, Platform, Brand, Category ->
// campaign numbers line ("Id"), promo texts line.
//
// A promoted project is offered on the request's platform when it has an active campaign there, it
// is not the requesting project, and its campaign scope admits the request:
//   universal: every project; brand: the request's Brand is the promoted project's brand;
//   category: the request's Category is its category; local: both.
void Service::PromotedOp(Reply& reply) {
    const auto fields = ReadProjectFields(reply, {"Brand", "Category"});
    if (!fields) {
        return;
    }
    const std::string_view brand = *form_.Get("Brand");
    const std::string_view category = *form_.Get("Category");
    if (!vocab::Contains(vocab::kBrands, brand)) {
        return Refuse(reply, refusal::kBadBrand);
    }
    if (!vocab::Contains(vocab::kCategories, category)) {
        return Refuse(reply, refusal::kBadCategory);
    }
    if (!Authorised(fields->id, fields->signature, false)) {
        return Refuse(reply, refusal::kCredentials);
    }
    key_.assign("C|");
    AppendKeyPart(key_, fields->idText);
    AppendKeyPart(key_, fields->platform);
    AppendKeyPart(key_, brand);
    AppendKeyPart(key_, category);
    if (ServeCached(reply)) {
        return;
    }
    std::vector<int32_t> promoted;
    for (const Campaign& c : store_->ActiveCampaigns(fields->platform)) {
        if (c.project == fields->id) {
            continue;
        }
        const bool sameBrand = c.brand == brand;
        const bool sameCategory = c.category == category;
        bool admitted = false;
        switch (c.scope) {
        case 0:
            admitted = sameBrand && sameCategory;
            break;
        case 1:
            admitted = sameBrand;
            break;
        case 2:
            admitted = sameCategory;
            break;
        case 3:
            admitted = true;
            break;
        default:
            admitted = false;
            break;
        }
        if (admitted && std::find(promoted.begin(), promoted.end(), c.project) == promoted.end()) {
            promoted.push_back(c.project);
        }
    }
    const std::vector<PromoMessage> texts = store_->PromoTexts(promoted);
    if (texts.empty()) {
        return Answer(reply, std::string(refusal::kNoPromo), kText, true);
    }
    Json ids = Json::array();
    for (const int32_t p : promoted) {
        Json entry = Json::object();
        entry["Id"] = p;
        ids.push_back(std::move(entry));
    }
    Json promos = Json::array();
    for (const PromoMessage& t : texts) {
        Json entry = Json::object();
        entry["Project"] = t.project;
        entry["PromoMessage"] = t.message;
        promos.push_back(std::move(entry));
    }
    Answer(reply, TwoLines(std::move(ids), std::move(promos)), kText, true);
}

// "/tesselads/scripts/fetchcpadurl.php": ProjectId1..ProjectIdN, Signature, Platform, Count ->
// {"Data":[{Name, Project, AdType, FileLink, DownloadLink}]}. The request names no requesting
// project, so the signature must be the credential of some registered project.
void Service::AdFilesOp(Reply& reply) {
    const auto signature = form_.Get("Signature");
    const auto platform = form_.Get("Platform");
    const auto countText = form_.Get("Count");
    if (!signature || !platform || !countText) {
        return Refuse(reply, refusal::kMissingField);
    }
    const auto count = ParseInt32(*countText);
    if (!count) {
        return Refuse(reply, refusal::kBadNumber);
    }
    if (*count < 0 || static_cast<std::size_t>(*count) > options_.maxFields) {
        return Refuse(reply, refusal::kBadCount);
    }
    if (!vocab::Contains(vocab::kPlatforms, *platform)) {
        return Refuse(reply, refusal::kBadPlatform);
    }
    std::vector<int32_t> projects;
    projects.reserve(static_cast<std::size_t>(*count));
    std::string name;
    for (int32_t i = 1; i <= *count; ++i) {
        name.assign("ProjectId");
        name += std::to_string(i);
        const auto text = form_.Get(name);
        if (!text) {
            return Refuse(reply, refusal::kBadCount);
        }
        const auto project = ParseInt32(*text);
        if (!project) {
            return Refuse(reply, refusal::kBadNumber);
        }
        if (std::find(projects.begin(), projects.end(), *project) == projects.end()) {
            projects.push_back(*project);
        }
    }
    const CredentialHash given = HashCredential(*signature);
    const std::string givenKey(reinterpret_cast<const char*>(given.data()), given.size());
    if (!adFileSignatures_.contains(givenKey)) {
        if (!store_->AnyProjectWithSignature(given)) {
            return Refuse(reply, refusal::kCredentials);
        }
        if (adFileSignatures_.size() >= options_.maxCacheEntries) {
            adFileSignatures_.clear();
        }
        adFileSignatures_.insert(givenKey);
    }
    key_.assign("F|");
    AppendKeyPart(key_, *platform);
    for (const int32_t p : projects) {
        key_ += std::to_string(p);
        key_ += ',';
    }
    if (ServeCached(reply)) {
        return;
    }
    Json data = Json::array();
    for (const AdFileEntry& f : store_->AdFiles(projects, *platform)) {
        Json entry = Json::object();
        entry["Name"] = f.name;
        entry["Project"] = f.project;
        entry["AdType"] = f.adType;
        entry["FileLink"] = f.fileLink;
        entry["DownloadLink"] = f.downloadLink;
        data.push_back(std::move(entry));
    }
    Json j = Json::object();
    j["Data"] = std::move(data);
    Answer(reply, Dump(j), kJson, true);
}

// "/tesselads/ads/" + link: the stored file, with validators; conditional requests get 304.
void Service::FileOp(std::string_view encodedLink, const Request& request, Reply& reply) {
    scratch_.clear();
    Form::Decode(encodedLink, scratch_, false);
    const auto file = files_.Open(scratch_);
    if (!file) {
        reply.status = 404;
        reply.contentType = kText;
        reply.body = "Not Found";
        return;
    }
    const struct stat& st = file->Stat();
    const std::optional<std::string> tag = tags_.Tag(scratch_, *file);
    if (!tag) {
        reply.status = 500;
        reply.contentType = kText;
        reply.body = "Internal Server Error";
        return;
    }
    const std::string& etag = *tag;
    const std::time_t mtime = st.st_mtim.tv_sec;
    reply.headers += "ETag: ";
    reply.headers += etag;
    reply.headers += "\r\nLast-Modified: ";
    reply.headers += HttpDate(mtime);
    reply.headers += "\r\nCache-Control: public, max-age=3600\r\nX-Content-Type-Options: nosniff\r\n";
    bool notModified = false;
    if (request.hasIfNoneMatch) {
        notModified = IfNoneMatchMatches(request.ifNoneMatch, etag);
    } else if (request.hasIfModifiedSince) {
        const auto since = ParseHttpDate(request.ifModifiedSince);
        notModified = since && mtime <= *since;
    }
    if (notModified) {
        reply.status = 304;
        return;
    }
    reply.contentType = ContentTypeFor(scratch_);
    if (request.method == Method::Head) {
        reply.headOnly = true;
        reply.bodyLength = static_cast<std::size_t>(st.st_size);
        return;
    }
    if (!file->ReadAll(reply.body)) {
        reply.Clear();
        reply.status = 500;
        reply.contentType = kText;
        reply.body = "Internal Server Error";
    }
}

} // namespace backend

namespace backend {

// "/analytics/collect": ProjectId, Signature, Events (JSON lines) -> "Accepted N". A development
// collector: it checks the credential and that every line is a JSON object, and keeps nothing.
void Service::AnalyticsOp(Reply& reply) {
    const auto idText = form_.Get("ProjectId");
    const auto signature = form_.Get("Signature");
    const auto events = form_.Get("Events");
    if (!idText || !signature || !events) {
        return Refuse(reply, refusal::kMissingField);
    }
    const auto id = ParseInt32(*idText);
    if (!id) {
        return Refuse(reply, refusal::kBadNumber);
    }
    if (!Authorised(*id, *signature, false)) {
        return Refuse(reply, refusal::kCredentials);
    }
    std::size_t count = 0;
    std::string_view rest = *events;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (line.empty()) {
            continue;
        }
        const Json event = Json::parse(line, nullptr, false);
        if (!event.is_object()) {
            return Refuse(reply, refusal::kBadEvent);
        }
        ++count;
    }
    Answer(reply, "Accepted " + std::to_string(count), kText, false);
}

} // namespace backend
