#pragma once
// What the reader finds wrong inside a companion that is one, in words for the parentheses of
// "<path> is damaged (<what>)": "the table qorn_segments has no field vertices".

#include "errors/Errors.h"

class CompanionDamage : public DigitizerError {
public:
    using DigitizerError::DigitizerError;
};
