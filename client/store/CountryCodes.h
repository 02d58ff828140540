#pragma once
// The built-in country dialling-code table that a new "CountryCode.cds" is
// filled with.
#include <span>

struct CountryCodeRow
{
    const char* country; // name as shown in the country lists, at most 32 characters
    const char* code; // international dialling code, digits only, no "+"
};

// The 160 rows in the order they are appended.
std::span<const CountryCodeRow> BuiltInCountryCodes();
