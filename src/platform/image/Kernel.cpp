/*
 * Checks a kernel's arguments in two passes: first that each is present and no sampler is null,
 * then that their count and types fit the signature. The first misfit ends the check.
 */
#include "Kernel.h"

#include <QDebug>

Kernel::~Kernel() = default;

bool Kernel::checkArguments(const QList<KernelArgument> &arguments) const
{
    for (int i = 0; i < arguments.size(); ++i) {
        const KernelArgument &a = arguments[i];
        if (a.type() == KernelArgument::Type::None || (a.isSampler() && a.sampler()->isNull())) {
            qWarning() << "Kernel" << m_name << ": argument" << i << "is missing";
            return false;
        }
    }
    // A kernel without a signature still had its arguments checked for missing values above.
    if (m_signature.isEmpty())
        return true;
    if (arguments.size() != m_signature.size()) {
        qWarning() << "Kernel" << m_name << ": expects" << m_signature.size() << "arguments, got" << arguments.size();
        return false;
    }
    for (int i = 0; i < arguments.size(); ++i) {
        const KernelArgument::Type want = m_signature[i], got = arguments[i].type();
        // A Number passes where a Color is wanted, since KernelArgument converts between them, but
        // a Sampler has no numeric reading.
        const bool numeric = want != KernelArgument::Type::Sampler && got != KernelArgument::Type::Sampler;
        // Numbers, vectors and colours read as one another (as kernel languages allow);
        // samplers must be samplers.
        if (want != got && !numeric) {
            qWarning() << "Kernel" << m_name << ": argument" << i << "has the wrong type";
            return false;
        }
    }
    return true;
}
