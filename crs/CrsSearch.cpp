#include "crs/CrsSearch.h"

#include "crs/CoordinateSystem.h"
#include "errors/Errors.h"

#include <ogr_spatialref.h>
#include <proj.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace {

// EPSG's systems come first in every list; ESRI's follow, but for those ESRI lists under
// EPSG's own code (its register repeats them, as the same system, for its software's sake).
constexpr const char *FirstAuthority = "EPSG";
constexpr const char *SecondAuthority = "ESRI";

// An entry as searched: its name lowered, underscores made blanks, so ESRI's
// "British_National_Grid" is found by the same words as EPSG's "British National Grid".
struct SearchedEntry {
    CrsEntry Entry;
    std::string MatchedName;
};

std::string Lowered(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_')
            c = ' ';
    }
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string &text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<std::string> Words(const std::string &loweredQuery)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : loweredQuery + ' ') {
        if (IsBlank(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

struct ProjContextDeleter {
    void operator()(PJ_CONTEXT *context) const { proj_context_destroy(context); }
};
struct CrsListDeleter {
    void operator()(PROJ_CRS_INFO **list) const { proj_crs_info_list_destroy(list); }
};
struct ListParametersDeleter {
    void operator()(PROJ_CRS_LIST_PARAMETERS *parameters) const
    {
        proj_get_crs_list_parameters_destroy(parameters);
    }
};

std::string TextOf(const char *text) { return text != nullptr ? text : ""; }

// The systems of one authority, by code; those whose code is taken already are passed over.
void AppendFromDatabase(PJ_CONTEXT *context, const char *authority, CrsKindWanted kind,
                        std::unordered_set<std::string> &codesTaken,
                        std::vector<SearchedEntry> &entries)
{
    const PJ_TYPE type = kind == CrsKindWanted::Geographic ? PJ_TYPE_GEOGRAPHIC_2D_CRS
                                                           : PJ_TYPE_PROJECTED_CRS;
    std::unique_ptr<PROJ_CRS_LIST_PARAMETERS, ListParametersDeleter> parameters(
        proj_get_crs_list_parameters_create());
    parameters->types = &type;
    parameters->typesCount = 1;
    parameters->allow_deprecated = 0;
    // ESRI's register also holds the Moon's and the planets' systems.
    parameters->celestial_body_name = "Earth";

    int count = 0;
    std::unique_ptr<PROJ_CRS_INFO *, CrsListDeleter> list(
        proj_get_crs_info_list_from_database(context, authority, parameters.get(), &count));
    const int error = proj_context_errno(context);
    if (!list && error != 0)
        throw DigitizerError(std::string("Unable to read the coordinate systems of PROJ's database (")
                             + proj_context_errno_string(context, error) + ")");

    const std::size_t firstOfAuthority = entries.size();
    for (int i = 0; i < count; ++i) {
        const PROJ_CRS_INFO &info = *list.get()[i];
        // A system used in several areas comes once for each; the first area is its main one.
        if (info.deprecated || !codesTaken.insert(TextOf(info.code)).second)
            continue;
        CrsEntry entry;
        entry.Authority = TextOf(info.auth_name);
        entry.Code = TextOf(info.code);
        entry.Name = TextOf(info.name);
        entry.Geographic = kind == CrsKindWanted::Geographic;
        entry.Area = TextOf(info.area_name);
        std::string matchedName = Lowered(entry.Name);
        entries.push_back({std::move(entry), std::move(matchedName)});
    }
    // By code as a number, so 2000 comes before 27700 whatever order the database keeps.
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(firstOfAuthority), entries.end(),
                     [](const SearchedEntry &a, const SearchedEntry &b) {
                         const std::string &x = a.Entry.Code;
                         const std::string &y = b.Entry.Code;
                         return x.size() != y.size() ? x.size() < y.size() : x < y;
                     });
}

std::vector<SearchedEntry> ReadDatabase(CrsKindWanted kind)
{
    std::unique_ptr<PJ_CONTEXT, ProjContextDeleter> context(proj_context_create());
    if (!context)
        throw DigitizerError("Unable to open PROJ's database");
    proj_log_level(context.get(), PJ_LOG_NONE); // failures are raised, not printed
    std::vector<SearchedEntry> entries;
    std::unordered_set<std::string> codesTaken;
    AppendFromDatabase(context.get(), FirstAuthority, kind, codesTaken, entries);
    AppendFromDatabase(context.get(), SecondAuthority, kind, codesTaken, entries);
    return entries;
}

// A few thousand entries for each kind, read in some tens of milliseconds: once, on the first
// search for that kind, and kept for the rest of the run.
const std::vector<SearchedEntry> &Database(CrsKindWanted kind)
{
    static std::mutex mutex;
    static std::array<std::optional<std::vector<SearchedEntry>>, 2> byKind;
    const std::lock_guard lock(mutex);
    std::optional<std::vector<SearchedEntry>> &entries = byKind[kind == CrsKindWanted::Geographic ? 0 : 1];
    if (!entries)
        entries = ReadDatabase(kind);
    return *entries;
}

// A query that is a code: digits, perhaps after an authority's name and ":" or blanks.
struct CodeQuery {
    std::string Authority; // upper case; empty: any
    std::string Code;
};

std::optional<CodeQuery> AsCode(const std::string &query)
{
    std::size_t at = 0;
    std::string authority;
    while (at < query.size() && std::isalpha(static_cast<unsigned char>(query[at])))
        authority += static_cast<char>(std::toupper(static_cast<unsigned char>(query[at++])));
    while (at < query.size() && (query[at] == ':' || IsBlank(query[at])))
        ++at;
    const std::string code = query.substr(at);
    if (code.empty()
        || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return CodeQuery{authority, code};
}

const CrsEntry *Find(CrsKindWanted kind, const std::string &authority, const std::string &code)
{
    for (const SearchedEntry &searched : Database(kind))
        if (searched.Entry.Authority == authority && searched.Entry.Code == code)
            return &searched.Entry;
    return nullptr;
}

} // namespace

std::string CrsEntry::Definition() const
{
    return Authority.empty() ? Given : Authority + ":" + Code;
}

CrsKindWanted KindForUnits(bool degreeUnits)
{
    return degreeUnits ? CrsKindWanted::Geographic : CrsKindWanted::Projected;
}

std::vector<CrsEntry> SearchCoordinateSystems(CrsKindWanted kind, const std::string &query,
                                              std::size_t limit)
{
    const std::vector<SearchedEntry> &entries = Database(kind);
    const std::string trimmed = Trimmed(query);
    std::vector<CrsEntry> found;
    std::vector<const SearchedEntry *> taken;

    if (const std::optional<CodeQuery> code = AsCode(trimmed)) {
        for (const SearchedEntry &searched : entries) {
            if (found.size() >= limit)
                return found;
            if (searched.Entry.Code == code->Code
                && (code->Authority.empty() || searched.Entry.Authority == code->Authority)) {
                found.push_back(searched.Entry);
                taken.push_back(&searched);
            }
        }
    }

    const std::vector<std::string> words = Words(Lowered(trimmed));
    for (const SearchedEntry &searched : entries) {
        if (found.size() >= limit)
            break;
        const bool hasEveryWord = std::all_of(words.begin(), words.end(), [&](const std::string &word) {
            return searched.MatchedName.find(word) != std::string::npos;
        });
        if (hasEveryWord && std::find(taken.begin(), taken.end(), &searched) == taken.end())
            found.push_back(searched.Entry);
    }
    return found;
}

CrsEntry DescribeCoordinateSystem(CrsKindWanted kind, const std::string &definition)
{
    const std::string trimmed = Trimmed(definition);
    const CoordinateSystem crs = CoordinateSystem::FromDefinition(trimmed);
    if (const std::optional<std::string> mismatch = UnitsMismatch(crs, kind == CrsKindWanted::Geographic))
        throw DigitizerError(*mismatch);

    const OGRSpatialReference &reference = crs.Reference();
    const std::string authority = TextOf(reference.GetAuthorityName(nullptr));
    const std::string code = TextOf(reference.GetAuthorityCode(nullptr));
    if (const CrsEntry *known = Find(kind, authority, code))
        return *known;

    CrsEntry entry;
    entry.Name = crs.Name();
    entry.Geographic = crs.IsGeographic();
    const char *area = nullptr;
    double west = 0, south = 0, east = 0, north = 0;
    if (reference.GetAreaOfUse(&west, &south, &east, &north, &area))
        entry.Area = TextOf(area);
    if (!authority.empty() && !code.empty()) {
        // Not in the lists (deprecated, or of another register), but named by a code all the same.
        entry.Authority = authority;
        entry.Code = code;
    } else {
        // Kept as the user wrote it, unless it does not fit on the one line a setting holds.
        const bool oneLine = trimmed.find_first_of("\r\n") == std::string::npos;
        entry.Given = oneLine ? trimmed : crs.Definition();
    }
    return entry;
}
