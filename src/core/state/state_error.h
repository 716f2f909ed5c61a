#pragma once

// The container's own failures. Each is a programming or lifetime error, never a failure of
// the work a member does (that travels as the member's own error). Their text form is the
// message.

#include "core/errors/errors.h"

#include <string>

namespace quenmar::state {

// Misuse of the container: a read after it was disposed, a Ref used after its build ended, a
// notifier builder that returned nothing, a value asked of a loading AsyncValue.
class StateError : public MessageError
{
public:
    explicit StateError(const std::string &message) : MessageError(QString::fromStdString(message)) {}
    QString typeName() const override { return QStringLiteral("StateError"); }
    QString toString() const override { return message(); }
};

// A member depends on itself, directly or through others. The text names the members in
// order, e.g. "dependency cycle: a → b → a".
class DependencyCycle final : public StateError
{
public:
    using StateError::StateError;
    QString typeName() const override { return QStringLiteral("DependencyCycle"); }
};

// A member was released, reset or disposed before the future that was awaited on it settled.
class MemberReleased final : public StateError
{
public:
    using StateError::StateError;
    QString typeName() const override { return QStringLiteral("MemberReleased"); }
};

} // namespace quenmar::state
