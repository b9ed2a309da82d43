#pragma once
// The event connections a generated form makes, kept so that its destructor can undo exactly
// those, in the order they were made, before the form's windows go away.

#include <wx/event.h>

#include <functional>
#include <vector>

class FormEventList {
public:
    FormEventList() = default;
    FormEventList(const FormEventList&) = delete;
    FormEventList& operator=(const FormEventList&) = delete;
    ~FormEventList() { RemoveAll(); }

    // Connects `type` on `source` (ids `id` to `lastId`) to `method` of `handler`.
    template <typename Tag, typename Class, typename Arg, typename Handler>
    void Add(wxEvtHandler* source, const Tag& type, void (Class::*method)(Arg&), Handler* handler,
             int id = wxID_ANY, int lastId = wxID_ANY) {
        source->Bind(type, method, handler, id, lastId);
        m_removers.push_back([=] { return source->Unbind(type, method, handler, id, lastId); });
    }

    // Removes every connection, in the order they were made; returns how many were removed.
    size_t RemoveAll() {
        size_t removed = 0;
        for (auto& remove : m_removers)
            if (remove()) ++removed;
        m_removers.clear();
        return removed;
    }

    size_t Count() const { return m_removers.size(); }

private:
    std::vector<std::function<bool()>> m_removers;
};
