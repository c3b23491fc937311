#pragma once
// A GDAL dataset closed when it goes out of scope, so that no early return or exception leaves
// a picture open (or a written file unflushed).

#include <gdal.h>

#include <memory>
#include <type_traits>

struct GdalDatasetCloser {
    void operator()(GDALDatasetH dataset) const
    {
        if (dataset != nullptr)
            GDALClose(dataset);
    }
};

using GdalDataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, GdalDatasetCloser>;
