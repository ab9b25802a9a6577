// libFuzzer target for the backup readers. Any bytes go through decoding, the header and every entry
// check; a refusal is the expected outcome for junk; any other exception, a crash, a leak or a hang
// is a finding. The same bytes go through the one-pass reader too, which must accept only documents
// the whole-document reader accepts and must find in them exactly the rows and values it finds.
#include "core/backup/BackupJsonReader.h"
#include "core/backup/BackupStreamReader.h"
#include "core/backup/KelvaraRestoreService.h"
#include "core/util/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

using kelvara::BackupJson::Json;

namespace {

const std::vector<std::string> kMembers = {"node_id", "diameter", "description", "id"};

// Keeps what the one-pass reader reports, rows as documents with the asked-for members only.
class Recorder : public kelvara::BackupStreamReader::Sink {
public:
    void header(const Json& members) override { headerMembers = members; }
    void beginProject(const Json& project, const Json& nodes) override
    {
        projects.push_back({project, nodes, Json::array()});
    }
    void rows(kelvara::BackupRowBatch& batch) override
    {
        for (size_t r = 0; r < batch.rowCount(); ++r) {
            Json row = Json::object();
            for (size_t c = 0; c < kMembers.size(); ++c) {
                const kelvara::BackupCell& cell = batch.row(r)[c];
                if (cell.kind != kelvara::BackupCell::Kind::Missing)
                    row[kMembers[c]] = batch.json(cell);
            }
            projects.back()[2].push_back(std::move(row));
        }
    }
    void endProject() override {}
    void end(qint64 count) override { projectCount = count; }

    Json headerMembers;
    std::vector<Json> projects; // [project, nodes, rows]
    qint64 projectCount = -1;
};

void checkOnePass(std::string_view bytes)
{
    const std::string_view text = kelvara::BackupJson::trimmed(bytes);
    Recorder recorder;
    if (!kelvara::BackupStreamReader(text, kMembers, 3).read(recorder))
        return;
    const std::optional<Json> document = kelvara::BackupJsonReader::parse(text);
    if (!document || !document->is_object())
        std::abort(); // the one pass took what is not a JSON object
    const Json* entries = kelvara::BackupJson::member(*document, "projects");
    if (!entries || !entries->is_array() || qint64(entries->size()) != recorder.projectCount ||
        recorder.projects.size() != entries->size())
        std::abort();
    for (size_t i = 0; i < entries->size(); ++i) {
        const Json& entry = (*entries)[i];
        const Json& seen = recorder.projects[i];
        if (*kelvara::BackupJson::member(entry, "project") != seen[0] ||
            *kelvara::BackupJson::member(entry, "nodes") != seen[1])
            std::abort();
        const Json& rows = *kelvara::BackupJson::member(entry, "rebars");
        if (!rows.is_array() || rows.size() != seen[2].size())
            std::abort();
        for (size_t r = 0; r < rows.size(); ++r) {
            for (const std::string& name : kMembers) {
                const Json* expected = kelvara::BackupJson::member(rows[r], name.c_str());
                const Json* found = kelvara::BackupJson::member(seen[2][r], name.c_str());
                if (bool(expected) != bool(found) || (expected && *expected != *found))
                    std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const kelvara::KelvaraRestoreFileInfo info =
            kelvara::KelvaraRestoreService::inspectBytes(bytes, QStringLiteral("fuzz.kvb"));
        // An accepted file must describe what it holds.
        if (info.projectCount < 1 || info.projectNames.size() != info.projectCount)
            std::abort();
    } catch (const kelvara::RefusedFileError& refusal) {
        if (refusal.message().isEmpty())
            std::abort();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected exception: %s\n", error.what());
        std::abort();
    }
    checkOnePass(bytes);
    return 0;
}
