#include "core/account/webauthn_json.h"

#include "core/wire/strict_json.h"

namespace quenmar {

using wire::Json;
using wire::OrderedJson;
using wire::toStd;

namespace {

constexpr int kTimeoutMs = 60000;

OrderedJson credentialList(const QStringList &ids)
{
    OrderedJson list = OrderedJson::array();
    for (const QString &id : ids) {
        OrderedJson item;
        item["type"] = "public-key";
        item["id"] = toStd(id);
        item["transports"] = OrderedJson::array();
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace

QByteArray WebAuthnJson::registrationOptions(const RegisterOptions &options)
{
    OrderedJson doc;
    doc["challenge"] = toStd(options.challenge);
    OrderedJson rp;
    rp["id"] = toStd(options.rpId);
    rp["name"] = toStd(options.rpName);
    doc["rp"] = std::move(rp);
    OrderedJson user;
    user["id"] = toStd(options.userId);
    user["name"] = toStd(options.userName);
    user["displayName"] = toStd(options.userName);
    doc["user"] = std::move(user);
    OrderedJson param;
    param["type"] = "public-key";
    param["alg"] = -7;
    doc["pubKeyCredParams"] = OrderedJson::array({std::move(param)});
    doc["excludeCredentials"] = credentialList(options.excludeCredentials);
    OrderedJson selection;
    selection["residentKey"] = "preferred";
    selection["userVerification"] = "required";
    doc["authenticatorSelection"] = std::move(selection);
    doc["attestation"] = "none";
    doc["timeout"] = kTimeoutMs;
    return wire::dump(doc);
}

QByteArray WebAuthnJson::assertionOptions(const QString &rpId, const QString &challenge,
                                          const QStringList &credentialIds)
{
    OrderedJson doc;
    doc["challenge"] = toStd(challenge);
    doc["rpId"] = toStd(rpId);
    doc["allowCredentials"] = credentialList(credentialIds);
    doc["userVerification"] = "required";
    doc["timeout"] = kTimeoutMs;
    return wire::dump(doc);
}

const Json &WebAuthnJson::inner(const Json &answer)
{
    const auto response = answer.find("response");
    if (response != answer.end() && response->is_object())
        return *response;
    return answer;
}

WebAuthnJson::Registration WebAuthnJson::parseRegistration(const Json &answer)
{
    if (!answer.is_object())
        throw wire::JsonShapeError("passkey answer: not an object");
    const Json &fields = inner(answer);
    return {wire::requireString(fields, "attestationObject"), wire::requireString(fields, "clientDataJSON")};
}

AssertionResult WebAuthnJson::parseAssertion(const Json &answer)
{
    if (!answer.is_object())
        throw wire::JsonShapeError("passkey answer: not an object");
    const Json &fields = inner(answer);
    AssertionResult result;
    result.credentialId = wire::optionalString(answer, "rawId").value_or(QString());
    if (!answer.contains("rawId") || answer.at("rawId").is_null())
        result.credentialId = wire::requireString(answer, "id");
    result.authenticatorData = wire::requireString(fields, "authenticatorData");
    result.clientDataJSON = wire::requireString(fields, "clientDataJSON");
    result.signature = wire::requireString(fields, "signature");
    return result;
}

} // namespace quenmar
