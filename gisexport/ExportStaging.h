#pragma once
// The files of one export, made in a hidden folder beside the target and moved into place
// only once all of them are complete, so that an export appears whole or not at all; on
// failure, and if never committed, the folder goes with everything in it.

#include <string>
#include <vector>

class ExportStaging {
public:
    // Makes the folder beside `targetPath`, first removing any of ours for the same target
    // that a run killed during an export left. Raises ExportFailure when it cannot be made.
    explicit ExportStaging(const std::string &targetPath);
    ~ExportStaging(); // removes the folder and what is left in it
    ExportStaging(const ExportStaging &) = delete;
    ExportStaging &operator=(const ExportStaging &) = delete;

    // Where the file that is to be `fileName` in the target's folder is made.
    std::string PathOf(const std::string &fileName) const;
    bool Holds(const std::string &fileName) const;
    // Writes a small text file (a .prj) of our own.
    void WriteText(const std::string &fileName, const std::string &text);

    // Moves the files `fileNames` (main files first) into the target's folder, each synced and
    // each replacing a file of its name, main files last. Then removes from that folder the
    // files of `leftOver` that this export did not make, so that a file of an earlier export
    // (a .prj, a Shapefile of a geometry type absent now) cannot be taken for part of this
    // one. Returns the paths the files took. Raises ExportFailure, having removed the files
    // already moved, when a file cannot be put in place.
    std::vector<std::string> Commit(const std::vector<std::string> &fileNames,
                                    const std::vector<std::string> &leftOver);

private:
    std::string targetFolder_;
    std::string folder_;
};
