// The registrar: each frame found (or whose upload failed) gets the settings file of its
// folder on the service, made once per folder from the raw source's configuration, and
// is uploaded.
#include <filesystem>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/service/uWulService.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace wul {

namespace {

// Gives the exception's class and message as one text, which becomes the frame's report.
std::string ErrorText(const std::exception& error) { return ExceptionClassName(error) + ", " + error.what(); }

// The error_code overload makes a missing or unreachable path a plain false instead of an
// exception; a folder also gives false.
bool FileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

}  // namespace

TRegistrar::TRegistrar(TWorkerHost& host) : TWorker(host) {}

TRegistrar::~TRegistrar() { Finish(); }

TWorker* TRegistrar::CreateFrom() { return Create<TRegistrar>(Host(), this); }

void TRegistrar::DoInitialize() {
    SetInterval(RegisterInterval);
    database_ = NewDatabaseClient();
    service_ = NewServiceClient();
    // Raw sources are read once per worker and then extended by RegisterConfFile(), while the
    // frames are read anew at every step.
    rawSources_ = std::make_unique<TWulEntryRawSourceList>();
    database_->SelectRawSources([this](const TWulEntryRawSource& rawSource) { rawSources_->Add(rawSource); });
    frames_ = std::make_unique<TWulEntryFitsFileRegisterList>();
}

void TRegistrar::DoFinalize() {
    frames_.reset();
    rawSources_.reset();
    service_.reset();
    database_.reset();
}

void TRegistrar::DoStep() {
    frames_->Clear();
    database_->SelectFitsFilesRegister([this](const TWulEntryFitsFileRegister& frame) { frames_->Add(frame); });
    for (int i = 0; i < frames_->Count(); ++i) {
        TWulEntryFitsFileRegister frame = frames_->Get(i);
        // Pauses and stops take effect here, between two service calls. The next step selects the
        // frames again from the database, so nothing has to be remembered about where the loop
        // stopped.
        Snooze(FrameSnoozeMs);
        if (RegisterConfFile(frame)) {
            Snooze(FrameSnoozeMs);
            RegisterFitsFile(frame);
        }
        frames_->Put(i, frame);
    }
}

// Finds or makes the settings file id for the frame's folder. False means that there is none yet
// and the frame must not be uploaded in this step.
bool TRegistrar::RegisterConfFile(TWulEntryFitsFileRegister& frame) {
    if (frame.ConfFileId != 0) return true;
    const TWulEntryFitsFileRegister before = frame;
    std::string dir = WithoutTrailingSeparators(std::filesystem::path(frame.OriginFileName).parent_path().string());
    TWulEntryRawSource taken;
    for (int i = 0; i < rawSources_->Count(); ++i) {
        const TWulEntryRawSource rawSource = rawSources_->Get(i);
        // An exact folder match wins at once and brings its settings id along, so no service call
        // is needed when that id is set.
        if (CompareFileNames(rawSource.Directory, dir) == 0) {
            taken = rawSource;
            break;
        }
        // Otherwise the deepest enclosing source is taken: for a frame in /raw/m31/night1,
        // /raw/m31 (8 characters) beats /raw (4), in whatever order they are listed.
        if (DirInDir(dir, rawSource.Directory) && rawSource.Directory.size() > taken.Directory.size()) {
            // The id is deliberately left out of the copy: the subfolder inherits the
            // configuration file but gets a registration of its own.
            taken.ConfFile.FileName = rawSource.ConfFile.FileName;
            taken.ConfFile.OriginFileName = rawSource.ConfFile.OriginFileName;
            taken.Directory = rawSource.Directory;
        }
    }
    int64_t id = taken.ConfFile.Id;
    if (id == 0) {
        // The new source is stored under the frame's own folder, so the next frame from there
        // matches exactly.
        taken.Directory = dir;
        if (taken.ConfFile.FileName.empty()) {
            frame.Status = 3;
            frame.Report = "Raw source does not exists";
        } else if (!FileExists(taken.ConfFile.FileName)) {
            frame.Status = 3;
            frame.Report = "Configuration file does not exists";
        } else {
            try {
                id = service_->RegisterSettingsFile(ProjectId(), taken.ConfFile.FileName);
            } catch (const std::exception& error) {
                frame.Status = 3;
                frame.Report = ErrorText(error);
            }
        }
        if (id != 0) {
            taken.ConfFile.Id = id;
            // Kept in the database for later workers and in the list for the remaining frames of
            // this step, which then reuse the id.
            database_->InsertRawSource(taken);
            rawSources_->Add(taken);
        }
    }
    frame.ConfFileId = id;
    // A failure that repeats with the same status and report is not written again. With an id,
    // writing is left to RegisterFitsFile().
    if (id == 0 && (frame.Status != before.Status || frame.Report != before.Report))
        database_->UpdateFitsFileRegister(frame);
    return id != 0;
}

bool TRegistrar::RegisterFitsFile(TWulEntryFitsFileRegister& frame) {
    const TWulEntryFitsFileRegister before = frame;
    if (!FileExists(frame.OriginFileName)) {
        frame.Status = 3;
        frame.Report = "File does not exists";
    } else {
        try {
            const int64_t regId = service_->RegisterFitFile(ProjectId(), frame.ConfFileId, frame.OriginFileName,
                                                            lftpDefault);
            // The service can refuse in two ways, a zero id with LastError() or an exception; both
            // end as status 3 with the reason in the report.
            if (regId == 0) {
                frame.Status = 3;
                frame.Report = service_->LastError();
            } else {
                frame.RegId = regId;
                // The bare file name without its folder; TPuller finds the frame by this name when
                // a result arrives.
                frame.RegName = std::filesystem::path(frame.OriginFileName).filename().string();
                frame.Status = 2;
                frame.Report.clear();
            }
        } catch (const std::exception& error) {
            frame.Status = 3;
            frame.Report = ErrorText(error);
        }
    }
    // Compares the whole entry, so a retry that fails in the same way causes no write.
    if (!(frame == before)) database_->UpdateFitsFileRegister(frame);
    return frame.Status == 2;
}

}  // namespace wul
