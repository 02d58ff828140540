#pragma once
// Errors raised by the contract's records and arrays themselves (not by the
// server): a bad array index and a copy between unrelated classes.
#include "platform/rpc/RpcErrors.h"

// An index outside the array ("Array index out of bounds (%d).", "Invalid index %d").
class ERORangeError : public corvane::rpc::RpcError
{
public:
    using corvane::rpc::RpcError::RpcError;
};

// Assign from an object of another class ("Cannot assign a %s to a %s.").
class EROConvertError : public corvane::rpc::RpcError
{
public:
    using corvane::rpc::RpcError::RpcError;
};
