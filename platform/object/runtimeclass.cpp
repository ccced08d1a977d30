/*
 * Makes objects from run-time class records and finds the records by class name.
 */
#include "platform/object/runtimeclass.h"

#include <stdexcept>
#include <string>

const CRuntimeClass CObject::Class{"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                   nullptr};

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const {
    // A null factory gives an empty pointer, so callers must test the result.
    return std::unique_ptr<CObject>(createObject ? createObject() : nullptr);
}

CRuntimeClassTable::CRuntimeClassTable(std::initializer_list<const CRuntimeClass*> classes)
    : m_classes(classes) {
    // Compares each pair of names once, so a repeated name throws here and Find has at most one
    // match.
    for (size_t i = 0; i < m_classes.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (std::string_view(m_classes[i]->className) == m_classes[j]->className)
                throw std::logic_error(std::string("two run-time classes named ") +
                                       m_classes[i]->className);
        }
    }
}

const CRuntimeClass* CRuntimeClassTable::Find(std::string_view name) const {
    for (const CRuntimeClass* c : m_classes) {
        if (name == c->className)
            return c;
    }
    return nullptr;
}
