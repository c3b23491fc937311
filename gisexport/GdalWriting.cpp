/*
 * Wraps the GDAL calls the writers make so that each refusal becomes an ExportFailure carrying
 * GDAL's own message when there is one. Two scoped guards change per-thread state and restore it
 * on destruction: GDAL configuration options and the numeric category of the locale.
 */
#include "gisexport/GdalWriting.h"

#include "crs/GdalLibrary.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogrsf_frmts.h>

namespace {

// AddString copies each option, so the char** handed to GDAL stays valid for as long as the
// returned list lives.
CPLStringList OptionList(const std::vector<std::string> &options)
{
    CPLStringList list;
    for (const std::string &option : options)
        list.AddString(option.c_str());
    return list;
}

} // namespace

void FailWithGdalMessage(const std::string &what)
{
    const std::string message = TakeGdalMessage();
    throw ExportFailure(message.empty() ? what : message);
}

DatasetHandle CreateDataset(const std::string &driverName, const std::string &path,
                            const std::vector<std::string> &options)
{
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    if (driver == nullptr)
        throw ExportFailure("the GDAL in use has no " + driverName + " driver");
    // Cleared first so that an error left by an earlier call is not reported as this Create's.
    CPLErrorReset();
    CPLStringList list = OptionList(options);
    // Zero size, zero bands and GDT_Unknown is how GDAL is asked for a vector-only dataset.
    DatasetHandle dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, list.List()));
    if (!dataset)
        FailWithGdalMessage("the " + driverName + " driver could not create the file");
    return dataset;
}

OGRLayer *CreateLayer(GDALDataset &dataset, const std::string &name, OGRSpatialReference *reference,
                      OGRwkbGeometryType type, const std::vector<std::string> &options)
{
    CPLStringList list = OptionList(options);
    OGRLayer *layer = dataset.CreateLayer(name.c_str(), reference, type, list.List());
    if (layer == nullptr)
        FailWithGdalMessage("the layer " + name + " could not be created");
    return layer;
}

void CreateField(OGRLayer &layer, OGRFieldDefn &field)
{
    if (layer.CreateField(&field) != OGRERR_NONE)
        FailWithGdalMessage(std::string("the field ") + field.GetNameRef() + " could not be created");
}

void WriteFeature(OGRLayer &layer, OGRFeature &feature)
{
    // Each feature is new: the number the last write gave it would make this one overwrite it.
    feature.SetFID(OGRNullFID);
    if (layer.CreateFeature(&feature) != OGRERR_NONE)
        FailWithGdalMessage("a feature could not be written");
}

void CloseDataset(DatasetHandle &dataset)
{
    // Warnings (a number that needs more digits than its field) are no failure.
    if (CPLGetLastErrorType() != CE_Failure)
        CPLErrorReset();
    // Drivers finish their files while closing, so a failure during GDALClose shows only as the
    // last error type afterwards.
    dataset.reset();
    if (CPLGetLastErrorType() == CE_Failure)
        FailWithGdalMessage("the file could not be completed");
}

ThreadConfig::ThreadConfig(const std::vector<std::pair<std::string, std::string>> &settings)
{
    for (const auto &[key, value] : settings) {
        // The earlier value is recorded before it is overwritten, or nullopt when none was set, so
        // the destructor can restore it or clear the key.
        const char *old = CPLGetThreadLocalConfigOption(key.c_str(), nullptr);
        previous_.emplace_back(key, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        CPLSetThreadLocalConfigOption(key.c_str(), value.c_str());
    }
}

ThreadConfig::~ThreadConfig()
{
    // Restored in reverse order so that a key listed twice ends with the value it had before the
    // first setting, not the one recorded for the second.
    for (auto setting = previous_.rbegin(); setting != previous_.rend(); ++setting)
        CPLSetThreadLocalConfigOption(setting->first.c_str(),
                                      setting->second ? setting->second->c_str() : nullptr);
}

CNumbers::CNumbers()
{
    // The user's locale in every other respect.
    const locale_t base = ::duplocale(::uselocale(static_cast<locale_t>(nullptr)));
    if (base == static_cast<locale_t>(nullptr))
        return;
    // Only the numeric category becomes C, giving '.' as the decimal point while the user's other
    // categories stay.
    cLocale_ = ::newlocale(LC_NUMERIC_MASK, "C", base);
    if (cLocale_ == static_cast<locale_t>(nullptr)) {
        ::freelocale(base);
        return;
    }
    previous_ = ::uselocale(cLocale_);
}

CNumbers::~CNumbers()
{
    // The previous locale is put back before cLocale_ is freed, since the thread must not be left
    // using a freed locale.
    if (cLocale_ != static_cast<locale_t>(nullptr)) {
        ::uselocale(previous_);
        ::freelocale(cLocale_);
    }
}
