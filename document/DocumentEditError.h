#pragma once
// An edit that does not fit the document as it stands: a segment or vertex that is not there, a
// split at an end, the last vertex of a segment deleted... The document is left as it was.

#include "errors/Errors.h"

class DocumentEditError : public DigitizerError {
public:
    using DigitizerError::DigitizerError;
};
