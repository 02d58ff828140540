#include "client/shell/ErrorGuard.h"

#include "platform/Exception.h"

#include <QCoreApplication>

#include <exception>

namespace corvane::shell {

QString currentExceptionMessage()
{
    try {
        throw;
    } catch (const corvane::Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TfrmMain", "An unexpected error occurred.");
    }
}

} // namespace corvane::shell
