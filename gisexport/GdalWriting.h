#pragma once
// The writers' hold on GDAL: datasets created and closed with their failures raised, options
// handed over, and numbers written the same whatever the user's locale.

#include "errors/Errors.h"

#include <gdal_priv.h>

#include <locale.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A failure to write the export's files, in words for the parentheses of "Unable to export to
// <path> (<reason>)". Errors of the segment source are never turned into one.
class ExportFailure : public DigitizerError {
public:
    using DigitizerError::DigitizerError;
};

// Raises ExportFailure with GDAL's last complaint, or `what` when it said nothing.
[[noreturn]] void FailWithGdalMessage(const std::string &what);

struct DatasetCloser {
    void operator()(GDALDataset *dataset) const { GDALClose(dataset); }
};
using DatasetHandle = std::unique_ptr<GDALDataset, DatasetCloser>;

struct ReferenceReleaser {
    void operator()(OGRSpatialReference *reference) const { reference->Release(); }
};
using ReferenceHandle = std::unique_ptr<OGRSpatialReference, ReferenceReleaser>;

// Creates a vector dataset at `path` with `driverName`'s driver and `options`.
DatasetHandle CreateDataset(const std::string &driverName, const std::string &path,
                            const std::vector<std::string> &options);

// Creates a layer and raises when the driver refuses it.
OGRLayer *CreateLayer(GDALDataset &dataset, const std::string &name, OGRSpatialReference *reference,
                      OGRwkbGeometryType type, const std::vector<std::string> &options);

void CreateField(OGRLayer &layer, OGRFieldDefn &field);

void WriteFeature(OGRLayer &layer, OGRFeature &feature);

// Flushes and closes the dataset, raising when GDAL reported a failure on the way (a file that
// could not be written or completed).
void CloseDataset(DatasetHandle &dataset);

// GDAL's settings of `settings` for this thread, while it lives.
class ThreadConfig {
public:
    explicit ThreadConfig(const std::vector<std::pair<std::string, std::string>> &settings);
    ~ThreadConfig();
    ThreadConfig(const ThreadConfig &) = delete;
    ThreadConfig &operator=(const ThreadConfig &) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// The C locale's numbers for this thread while it lives: every number written has a decimal
// point, whatever the user's locale, also in the parts of the libraries that use printf.
class CNumbers {
public:
    CNumbers();
    ~CNumbers();
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    locale_t cLocale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};
