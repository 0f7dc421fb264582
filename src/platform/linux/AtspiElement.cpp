#include "platform/linux/AtspiElement.h"

#include "platform/linux/AtspiHeaders.h"

#include <algorithm>

namespace vesk {

namespace {

// Frees a GError and reports whether there was one.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

QString takeString(gchar* text)
{
    if (!text)
        return {};
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// A string the library handed over, freed even when an error came with it (it does that when a read times out).
// Null, where `nullIsAbsent`, counts as no answer.
std::optional<QString> takeAnswer(gchar* text, GError*& error, bool nullIsAbsent = false)
{
    const bool absent = nullIsAbsent && !text;
    QString value = takeString(text);
    if (failed(error) || absent)
        return std::nullopt;
    return value;
}

// UTF-16 index of the character (code point) offset `characters` in `text`, and back.
int codePointsToUtf16(const QString& text, int characters)
{
    int index = 0;
    for (int seen = 0; seen < characters && index < text.size(); ++seen)
        index += (text.at(index).isHighSurrogate() && index + 1 < text.size()) ? 2 : 1;
    return index;
}

int utf16ToCodePoints(const QString& text, int utf16)
{
    int characters = 0;
    for (int index = 0; index < utf16 && index < text.size(); ++characters)
        index += (text.at(index).isHighSurrogate() && index + 1 < text.size()) ? 2 : 1;
    return characters;
}

template <typename Interface>
struct Iface {
    Interface* ptr;
    explicit Iface(Interface* p) : ptr(p) {}
    ~Iface()
    {
        if (ptr)
            g_object_unref(ptr);
    }
    explicit operator bool() const { return ptr != nullptr; }
};

}  // namespace

bool AtspiElement::countsInUtf16()
{
    // AT-SPI counts offsets in characters, but Qt's bridge passes QString indices (UTF-16 units) through.
    if (!m_countsInUtf16) {
        QString toolkit;
        GError* error = nullptr;
        if (GHashTable* attributes = atspi_accessible_get_attributes(m_object, &error)) {
            toolkit = QString::fromUtf8(static_cast<const gchar*>(g_hash_table_lookup(attributes, "toolkit")));
            g_hash_table_unref(attributes);
        }
        failed(error);
        if (toolkit.isEmpty()) {
            if (AtspiAccessible* application = atspi_accessible_get_application(m_object, &error)) {
                toolkit = takeString(atspi_accessible_get_toolkit_name(application, &error));
                g_object_unref(application);
            }
            failed(error);
        }
        m_countsInUtf16 = toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
    }
    return *m_countsInUtf16;
}

int AtspiElement::utf16Index(const QString& text, int offset)
{
    return countsInUtf16() ? std::clamp(offset, 0, int(text.size())) : codePointsToUtf16(text, offset);
}

int AtspiElement::characterOffset(const QString& text, int utf16)
{
    return countsInUtf16() ? std::clamp(utf16, 0, int(text.size())) : utf16ToCodePoints(text, utf16);
}

AtspiElement::AtspiElement(AtspiAccessible* object, GMainContext* serviceContext)
    : m_object(static_cast<AtspiAccessible*>(g_object_ref(object))), m_serviceContext(serviceContext)
{
}

AtspiElement::~AtspiElement()
{
    // Releasing the last reference updates libatspi's object cache, which only its own thread may touch.
    if (g_main_context_is_owner(m_serviceContext)) {
        g_object_unref(m_object);
        return;
    }
    g_main_context_invoke(
        m_serviceContext,
        [](gpointer object) -> gboolean {
            g_object_unref(object);
            return G_SOURCE_REMOVE;
        },
        m_object);
}

std::optional<qint64> AtspiElement::processId()
{
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(m_object, &error);
    if (failed(error) || pid == 0)
        return std::nullopt;
    return qint64(pid);
}

std::optional<QString> AtspiElement::role()
{
    GError* error = nullptr;
    return takeAnswer(atspi_accessible_get_role_name(m_object, &error), error, true);
}

bool AtspiElement::isPasswordField()
{
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(m_object, &error);
    // An element whose role cannot be read is treated as one that may hold a secret.
    return failed(error) || role == ATSPI_ROLE_PASSWORD_TEXT;
}

bool AtspiElement::isEditableText()
{
    AtspiStateSet* states = atspi_accessible_get_state_set(m_object);
    const bool editable = states && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    if (states)
        g_object_unref(states);
    Iface<AtspiEditableText> editableText(atspi_accessible_get_editable_text_iface(m_object));
    return editable && bool(editableText);
}

std::optional<QString> AtspiElement::title()
{
    GError* error = nullptr;
    return takeAnswer(atspi_accessible_get_name(m_object, &error), error);
}

std::optional<QRect> AtspiElement::geometry()
{
    Iface<AtspiComponent> component(atspi_accessible_get_component_iface(m_object));
    if (!component)
        return std::nullopt;
    GError* error = nullptr;
    AtspiRect* rect = atspi_component_get_extents(component.ptr, ATSPI_COORD_TYPE_SCREEN, &error);
    std::optional<QRect> result;
    if (!failed(error) && rect)
        result = QRect(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return result;
}

std::optional<QString> AtspiElement::value()
{
    Iface<AtspiText> text(atspi_accessible_get_text_iface(m_object));
    if (!text)
        return std::nullopt;
    GError* error = nullptr;
    return takeAnswer(atspi_text_get_text(text.ptr, 0, -1, &error), error);
}

std::optional<QString> AtspiElement::placeholder()
{
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(m_object, &error);
    if (failed(error) || !attributes)
        return std::nullopt;
    std::optional<QString> result;
    if (const auto* text = static_cast<const gchar*>(g_hash_table_lookup(attributes, "placeholder-text"))) {
        const QString placeholder = QString::fromUtf8(text);
        if (!placeholder.trimmed().isEmpty())
            result = placeholder;
    }
    g_hash_table_unref(attributes);
    return result;
}

std::optional<int> AtspiElement::characterCount()
{
    const std::optional<QString> text = value();
    if (!text)
        return std::nullopt;
    return int(text->size());
}

std::optional<TextRange> AtspiElement::selectedRange()
{
    Iface<AtspiText> text(atspi_accessible_get_text_iface(m_object));
    const std::optional<QString> contents = value();
    if (!text || !contents)
        return std::nullopt;
    GError* error = nullptr;
    const gint selections = atspi_text_get_n_selections(text.ptr, &error);
    if (failed(error))
        return std::nullopt;
    if (selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text.ptr, 0, &error);
        if (!failed(error) && range) {
            const int start = utf16Index(*contents, std::min(range->start_offset, range->end_offset));
            const int end = utf16Index(*contents, std::max(range->start_offset, range->end_offset));
            g_free(range);
            return TextRange{start, end - start};
        }
    }
    const gint caret = atspi_text_get_caret_offset(text.ptr, &error);
    if (failed(error) || caret < 0)
        return std::nullopt;
    return TextRange{utf16Index(*contents, caret), 0};
}

bool AtspiElement::setValue(const QString& newText)
{
    if (isPasswordField())
        return false;
    Iface<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(m_object));
    if (!editable)
        return false;
    GError* error = nullptr;
    const gboolean done = atspi_editable_text_set_text_contents(editable.ptr, newText.toUtf8().constData(), &error);
    return !failed(error) && done;
}

bool AtspiElement::setSelectedRange(TextRange range)
{
    Iface<AtspiText> text(atspi_accessible_get_text_iface(m_object));
    const std::optional<QString> contents = value();
    if (!text || !contents)
        return false;
    const int start = characterOffset(*contents, range.location);
    const int end = characterOffset(*contents, range.location + range.length);
    GError* error = nullptr;
    if (range.length <= 0) {
        const gboolean moved = atspi_text_set_caret_offset(text.ptr, start, &error);
        return !failed(error) && moved;
    }
    const gint selections = atspi_text_get_n_selections(text.ptr, &error);
    failed(error);
    const gboolean selected = selections > 0 ? atspi_text_set_selection(text.ptr, 0, start, end, &error)
                                             : atspi_text_add_selection(text.ptr, start, end, &error);
    return !failed(error) && selected;
}

bool AtspiElement::replaceSelection(const QString& newText)
{
    if (isPasswordField())
        return false;
    Iface<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(m_object));
    const std::optional<QString> contents = value();
    const std::optional<TextRange> range = selectedRange();
    if (!editable || !contents || !range)
        return false;
    GError* error = nullptr;
    const int start = characterOffset(*contents, range->location);
    if (range->length > 0) {
        const int end = characterOffset(*contents, range->location + range->length);
        if (!atspi_editable_text_delete_text(editable.ptr, start, end, &error) || failed(error))
            return false;
    }
    const QByteArray utf8 = newText.toUtf8();
    const gboolean inserted = atspi_editable_text_insert_text(editable.ptr, start, utf8.constData(),
                                                              countsInUtf16() ? int(newText.size()) : int(newText.toUcs4().size()), &error);
    return !failed(error) && inserted;
}

bool AtspiElement::focus()
{
    Iface<AtspiComponent> component(atspi_accessible_get_component_iface(m_object));
    if (!component)
        return false;
    GError* error = nullptr;
    const gboolean focused = atspi_component_grab_focus(component.ptr, &error);
    return !failed(error) && focused;
}

std::shared_ptr<AccessibleElement> AtspiElement::parent()
{
    GError* error = nullptr;
    AtspiAccessible* parent = atspi_accessible_get_parent(m_object, &error);
    if (failed(error) || !parent)
        return nullptr;
    auto element = std::make_shared<AtspiElement>(parent, m_serviceContext);
    g_object_unref(parent);
    return element;
}

std::optional<int> AtspiElement::childCount()
{
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(m_object, &error);
    // A count the library could not read comes back as -1, at times without an error.
    if (failed(error) || count < 0)
        return std::nullopt;
    return int(count);
}

std::shared_ptr<AccessibleElement> AtspiElement::child(int index)
{
    GError* error = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(m_object, index, &error);
    if (failed(error) || !child)
        return nullptr;
    auto element = std::make_shared<AtspiElement>(child, m_serviceContext);
    g_object_unref(child);
    return element;
}

std::optional<QString> AtspiElement::attribute(const QString& name)
{
    QByteArray key = name.toUtf8();
    GError* error = nullptr;
    std::optional<QString> result;
    if (GHashTable* attributes = atspi_accessible_get_attributes(m_object, &error)) {
        if (const auto* text = static_cast<const gchar*>(g_hash_table_lookup(attributes, key.constData())))
            result = QString::fromUtf8(text);
        g_hash_table_unref(attributes);
    }
    failed(error);
    if (result)
        return result;
    // Browsers give a page's address as an attribute of its document rather than of the element.
    Iface<AtspiDocument> document(atspi_accessible_get_document_iface(m_object));
    if (!document)
        return std::nullopt;
    return takeAnswer(atspi_document_get_attribute_value(document.ptr, key.data(), &error), error, true);
}

QStringList AtspiElement::states()
{
    QStringList names;
    AtspiStateSet* set = atspi_accessible_get_state_set(m_object);
    if (!set)
        return names;
    GArray* states = atspi_state_set_get_states(set);
    auto* type = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
    for (guint i = 0; states && type && i < states->len; ++i) {
        if (const GEnumValue* value = g_enum_get_value(type, g_array_index(states, AtspiStateType, i)))
            names.append(QString::fromLatin1(value->value_nick));
    }
    if (type)
        g_type_class_unref(type);
    if (states)
        g_array_free(states, TRUE);
    g_object_unref(set);
    return names;
}

}  // namespace vesk
