/*
 * Turns skin XML into a tree of controls for a paint manager. CDialogBuilder makes a fresh Builder
 * for each call, which carries the manager, the callback, the last error and two counters. Each
 * call first merges the theme into the manager's resources, then loads or parses the document, and
 * BuildTree walks it. A Window root sets window attributes and applies its resource elements, then
 * builds its first control child recursively: each element goes through CreateControlByClass or
 * the callback and gets defaults, style and attributes before its children are added. The parsed
 * document is kept so the no-file Create can build again without reading.
 */
#include "ui/toolkit/dialog_builder.h"

#include <cstdio>
#include <memory>

#include "storage/text.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/container.h"
#include "ui/toolkit/edit.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/paths.h"
#include "ui/toolkit/resources.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/web_browser.h"
#include "ui/toolkit/xml.h"

namespace tk {

// Returns a new control that the caller owns, and "ListHeaderItem" also makes a CButtonUI. Null
// means the name is unknown here, and Build then asks the callback.
CControlUI* CreateControlByClass(std::u16string_view c) {
  if (c == u"Control") return new CControlUI;
  if (c == u"Container") return new CContainerUI;
  if (c == u"VerticalLayout") return new CVerticalLayoutUI;
  if (c == u"HorizontalLayout") return new CHorizontalLayoutUI;
  if (c == u"TabLayout") return new CTabLayoutUI;
  if (c == u"Label") return new CLabelUI;
  if (c == u"Text") return new CTextUI;
  if (c == u"Button" || c == u"ListHeaderItem") return new CButtonUI;
  if (c == u"Option") return new COptionUI;
  if (c == u"CheckBox") return new CCheckBoxUI;
  if (c == u"Edit") return new CEditUI;
  if (c == u"RichEdit") return new CRichEditUI;
  if (c == u"Combo") return new CComboUI;
  if (c == u"List") return new CListUI;
  if (c == u"ListHeader") return new CListHeaderUI;
  if (c == u"ListContainerElement") return new CListContainerElementUI;
  if (c == u"ListLabelElement") return new CListLabelElementUI;
  if (c == u"WebBrowser") return new CWebBrowserUI;
  if (c == u"Slider") return new CSliderUI;
  if (c == u"Progress") return new CProgressUI;
  return nullptr;
}

namespace {

// Resolved like any relative skin name: under the manager's resource path, or under the instance
// path when that is empty or there is no manager.
constexpr std::u16string_view kThemeFile = u"theme.xml";

// These names are applied as resources or skipped, never built as controls. "Image" is in the set,
// but ApplyResource has no branch for it, so it is skipped without effect.
bool IsResourceElement(std::u16string_view name) {
  return name == u"Font" || name == u"Color" || name == u"Style" || name == u"Default" || name == u"Include" ||
         name == u"Image";
}

// Holds the state of one build run: the manager and callback it builds for, the error text, and
// the control and include counters that cap the whole run, including pieces pulled in by Include.
class Builder {
 public:
  // Either pointer may be null. A null manager turns theme, resource and window attributes into
  // no-ops, and a null callback leaves unknown elements unbuilt.
  Builder(CPaintManagerUI* manager, IDialogBuilderCallback* callback) : m_manager(manager), m_callback(callback) {}

  // The message from the last failing Load or Parse. Theme and include loads save and restore it,
  // so their failures never replace the message about the main document.
  std::u16string error;

  // Reads and parses a skin file (relative to the skin folder or absolute).
  std::unique_ptr<XmlNode> Load(std::u16string_view file) {
    // An empty path means the name was empty or no candidate file exists.
    std::u16string path = ResolveSkinFile(file);
    if (path.empty()) {
      error = u"skin file not found: " + std::u16string(file);
      return nullptr;
    }
    std::string bytes;
    bool tooLarge = false;
    // tooLarge separates the over-limit case from a failed read, so the two get different
    // messages.
    if (!ReadFileLimited(path, CDialogBuilder::kMaxFileBytes, &bytes, &tooLarge)) {
      error = tooLarge ? u"skin file too large: " + path : u"skin file unreadable: " + path;
      return nullptr;
    }
    return Parse(bytes, path);
  }

  std::unique_ptr<XmlNode> Parse(std::string_view bytes, std::u16string_view name) {
    // Checked here as well because text given to CreateFromText never passes through
    // ReadFileLimited.
    if (bytes.size() > CDialogBuilder::kMaxFileBytes) {
      error = u"skin too large: " + std::u16string(name);
      return nullptr;
    }
    XmlLimits limits;
    limits.maxDepth = CDialogBuilder::kMaxDepth;
    // The parser's node cap equals the control cap, so a document can never hold more elements
    // than Build would accept.
    limits.maxNodes = CDialogBuilder::kMaxControls;
    std::u16string why;
    auto root = ParseXml(bytes, limits, &why);
    if (!root) error = std::u16string(name) + u": " + why;
    return root;
  }

  // Absolute paths are only checked for existence. A relative name is appended to the base as it
  // stands, e.g. base "skin/" and "row.xml" give FindExisting("skin/row.xml").
  std::u16string ResolveSkinFile(std::u16string_view file) {
    if (file.empty()) return {};
    std::u16string norm = NormalizeSeparators(file);
    if (IsAbsolutePath(norm)) return FindExisting(norm);
    std::u16string base = m_manager ? m_manager->GetResourcePath() : std::u16string();
    if (base.empty()) base = CPaintManagerUI::GetInstancePath();
    return FindExisting(base + norm);
  }

  // The theme of the skin folder, once per window. `knownPath`, when
  // given, keeps where the theme was found, so building again from the
  // same document does not look for the file again.
  void LoadTheme(std::u16string* knownPath = nullptr) {
    if (!m_manager) return;
    // A non-empty cached path skips the lookup. An empty one is looked up again and written back,
    // so a theme that was not found is searched for on every build.
    std::u16string path = knownPath != nullptr && !knownPath->empty() ? *knownPath : ResolveSkinFile(kThemeFile);
    if (knownPath != nullptr) *knownPath = path;
    // MarkLoaded gives false for a path the resource set already has, so the theme is merged at
    // most once into the same manager's resources.
    if (path.empty() || !m_manager->Resources().MarkLoaded(path)) return;
    std::string bytes;
    if (!ReadFileLimited(path, CDialogBuilder::kMaxFileBytes, &bytes, nullptr)) return;
    // A bad theme must not leave its parse message in error, where it would later be reported as
    // the document's error.
    std::u16string saved = error;
    auto root = Parse(bytes, path);
    error = saved;
    if (!root) {
      // A broken theme is reported only on stderr, and the build goes on without it.
      std::fprintf(stderr, "toolkit: theme ignored (%s)\n", qv::ToUtf8(path).c_str());
      return;
    }
    // Every child is passed on at include depth 0, and names with no branch below do nothing.
    for (const XmlNode& child : root->children) ApplyResource(child, 0);
  }

  // includeDepth counts nested Include elements in resource position. It is separate from
  // m_includeDepth, which counts control pieces.
  void ApplyResource(const XmlNode& node, int includeDepth) {
    if (!m_manager) return;
    SkinResources& res = m_manager->Resources();
    if (node.name == u"Font") {
      FontSpec font;
      int id = -1;
      bool isDefault = false;
      for (auto& [n, v] : node.attributes) {
        // Repeated attributes overwrite earlier ones. A bad id gives -1, and size is clamped, e.g.
        // "200" gives 96, "3" gives 6 and "abc" gives 13.
        if (n == u"id") id = ParseInt(v).value_or(-1);
        else if (n == u"name") font.family = v;
        else if (n == u"size") font.size = std::clamp(ParseInt(v).value_or(13), 6, 96);
        else if (n == u"bold") font.bold = ParseBool(v).value_or(false);
        else if (n == u"italic") font.italic = ParseBool(v).value_or(false);
        else if (n == u"underline") font.underline = ParseBool(v).value_or(false);
        else if (n == u"default") isDefault = ParseBool(v).value_or(false);
      }
      // A font with no name takes the family of the resource set's font -1.
      if (font.family.empty()) font.family = res.GetFont(-1).family;
      res.AddFont(id, font, isDefault);
    } else if (node.name == u"Color") {
      const std::u16string* name = node.Attribute(u"name");
      const std::u16string* value = node.Attribute(u"value");
      // The colour is kept only when both attributes exist and the value parses, and otherwise it
      // is dropped silently.
      if (name && value)
        if (auto c = res.ParseColor(*value)) res.SetColor(*name, *c);
    } else if (node.name == u"Style") {
      const std::u16string* name = node.Attribute(u"name");
      if (!name || name->empty()) return;
      AttributeList attrs;
      // A style may start from another one ("style" attribute).
      for (auto& [n, v] : node.attributes) {
        if (n == u"name") continue;
        if (n == u"style") {
          // The base style's pairs are inserted where the "style" attribute stands, so attributes
          // after it come later in the list. An unknown base adds nothing.
          if (const AttributeList* base = res.FindStyle(v)) attrs.insert(attrs.end(), base->begin(), base->end());
          continue;
        }
        if (n == u"value") {
          // "value" holds a packed attribute list that is expanded into separate pairs in place.
          for (auto& p : ParseAttributeList(v)) attrs.push_back(p);
          continue;
        }
        attrs.emplace_back(n, v);
      }
      res.AddStyle(*name, std::move(attrs));
    } else if (node.name == u"Default") {
      const std::u16string* cls = node.Attribute(u"class");
      // The class to default is taken from "class", or from "name" when "class" is absent.
      if (!cls) cls = node.Attribute(u"name");
      if (!cls || cls->empty()) return;
      AttributeList attrs;
      for (auto& [n, v] : node.attributes) {
        if (n == u"class" || n == u"name") continue;
        if (n == u"value") {
          for (auto& p : ParseAttributeList(v)) attrs.push_back(p);
          continue;
        }
        attrs.emplace_back(n, v);
      }
      res.AddDefault(*cls, std::move(attrs));
    } else if (node.name == u"Include") {
      const std::u16string* source = node.Attribute(u"source");
      // With kMaxIncludeDepth 4, includes at depths 0 to 3 are read and one met at depth 4 is
      // ignored. MarkLoaded also stops a file from being read twice, so a self-include ends at
      // once.
      if (!source || includeDepth >= CDialogBuilder::kMaxIncludeDepth) return;
      std::u16string path = ResolveSkinFile(*source);
      if (path.empty() || !res.MarkLoaded(path)) return;
      std::string bytes;
      if (!ReadFileLimited(path, CDialogBuilder::kMaxFileBytes, &bytes, nullptr)) return;
      std::u16string saved = error;
      auto root = Parse(bytes, path);
      error = saved;
      if (!root) return;
      for (const XmlNode& child : root->children)
        if (IsResourceElement(child.name)) ApplyResource(child, includeDepth + 1);
    }
  }

  void ApplyWindow(const XmlNode& window) {
    if (!m_manager) return;
    for (auto& [n, v] : window.attributes) {
      if (n == u"size") {
        // Each dimension is clamped to 0 to 10000 on its own, and values that fail to parse leave
        // the window setting untouched.
        if (auto s = ParseSize(v)) m_manager->SetInitSize({std::clamp(s->cx, 0, 10000), std::clamp(s->cy, 0, 10000)});
      } else if (n == u"caption") {
        if (auto r = ParseRect(v)) m_manager->SetCaptionRect(*r);
      } else if (n == u"sizebox") {
        if (auto r = ParseRect(v)) m_manager->SetSizeBox(*r);
      } else if (n == u"mininfo") {
        if (auto s = ParseSize(v)) m_manager->SetMinInfo(*s);
      } else if (n == u"maxinfo") {
        if (auto s = ParseSize(v)) m_manager->SetMaxInfo(*s);
      } else if (n == u"roundcorner") {
        if (auto s = ParseSize(v)) m_manager->SetRoundCorner(*s);
      } else if (n == u"bkcolor") {
        // The window background is stored as the colour named "window".
        if (auto c = m_manager->Resources().ParseColor(v)) m_manager->Resources().SetColor(u"window", *c);
      }
    }
  }

  // Builds one control element and its children.
  CControlUI* Build(const XmlNode& node) {
    // Every element tried counts, unknown ones included, across includes too. After 20000, every
    // later Build returns null, so the rest of the tree is cut off.
    if (++m_count > CDialogBuilder::kMaxControls) return nullptr;
    CControlUI* control = CreateControlByClass(node.name);
    if (!control && m_callback) control = m_callback->CreateControl(node.name);
    if (!control) return nullptr;  // unknown element: skipped with its children
    ApplyAttributes(control, node);
    // Only containers take children, so the children of a non-container element are ignored.
    if (CContainerUI* container = control->AsContainer()) {
      for (const XmlNode& child : node.children) {
        if (child.name == u"Include") {
          AddIncluded(container, child);
          continue;
        }
        if (IsResourceElement(child.name)) continue;
        CControlUI* built = Build(child);
        if (!built) continue;
        // A child that the container refuses is deleted here, because nothing else owns it.
        if (!container->Add(built)) delete built;
      }
    }
    return control;
  }

  // <Include source="piece.xml" count="n"/> inside a container: the piece's
  // control, n times (1 by default, at most 100).
  void AddIncluded(CContainerUI* container, const XmlNode& include) {
    const std::u16string* source = include.Attribute(u"source");
    // Unlike resource includes there is no MarkLoaded here, so the same piece may be added many
    // times, and a piece that includes itself stops at the depth cap.
    if (!source || m_includeDepth >= CDialogBuilder::kMaxIncludeDepth) return;
    int count = 1;
    // Example: count "250" gives 100, "-3" gives 0 and "x" gives 1.
    if (const std::u16string* c = include.Attribute(u"count")) count = std::clamp(ParseInt(*c).value_or(1), 0, 100);
    std::u16string saved = error;
    auto root = Load(*source);
    error = saved;
    // A piece whose root is a Window is rejected, so only control pieces are added.
    if (!root || root->name == u"Window") return;
    // Raised while the piece is built, so Include elements nested inside it see the deeper level.
    ++m_includeDepth;
    for (int i = 0; i < count; ++i) {
      CControlUI* built = Build(*root);
      // A null build, from the control cap or an unknown root, ends the repeats early.
      if (!built) break;
      if (!container->Add(built)) delete built;
    }
    --m_includeDepth;
  }

  // Attributes are set in this order: class defaults, looked up by control->GetClass() rather than
  // the element name, then the element's style, then its other attributes in document order. The
  // element's own values are therefore set last.
  void ApplyAttributes(CControlUI* control, const XmlNode& node) {
    const SkinResources* res = m_manager ? &m_manager->Resources() : nullptr;
    if (res) {
      if (const AttributeList* defaults = res->FindDefault(control->GetClass()))
        for (auto& [n, v] : *defaults) control->SetAttribute(n, v);
    }
    if (const std::u16string* style = node.Attribute(u"style")) control->SetAttribute(u"style", *style);
    for (auto& [n, v] : node.attributes)
      if (n != u"style") control->SetAttribute(n, v);
  }

 private:
  CPaintManagerUI* m_manager;
  IDialogBuilderCallback* m_callback;
  int m_count = 0;
  int m_includeDepth = 0;
};

}  // namespace

namespace {

CControlUI* BuildTree(Builder& builder, const XmlNode* root, CPaintManagerUI* manager, CControlUI* parent,
                      std::u16string* error) {
  // A null root means Load or Parse failed, and its message is passed on.
  if (!root) {
    *error = builder.error;
    return nullptr;
  }
  // Lives until BuildTree returns. It is given the manager's resources, or null without a manager.
  BuildResourcesScope scope(manager ? &manager->Resources() : nullptr);
  const XmlNode* top = root;
  if (top->name == u"Window") {
    builder.ApplyWindow(*top);
    const XmlNode* controlNode = nullptr;
    for (const XmlNode& child : top->children) {
      // Resource children are applied in document order before any control is built, even those
      // placed after the control. Only the first non-resource child is built, and later ones are
      // ignored.
      if (IsResourceElement(child.name)) builder.ApplyResource(child, 0);
      else if (!controlNode) controlNode = &child;
    }
    if (!controlNode) {
      *error = u"the window has no control";
      return nullptr;
    }
    top = controlNode;
  }
  CControlUI* control = builder.Build(*top);
  // Any null from Build gives this message, including a root cut off by the control cap.
  if (!control) {
    *error = u"unknown control element: " + top->name;
    return nullptr;
  }
  if (parent) {
    CContainerUI* container = parent->AsContainer();
    // The built tree is deleted when the parent is not a container or refuses it, so a failed call
    // leaves nothing to free.
    if (!container || !container->Add(control)) {
      delete control;
      *error = u"cannot add to the parent";
      return nullptr;
    }
  }
  return control;
}

}  // namespace

CControlUI* CDialogBuilder::Create(std::u16string_view skinFile, CPaintManagerUI* manager,
                                   IDialogBuilderCallback* callback, CControlUI* parent) {
  m_sError.clear();
  Builder builder(manager, callback);
  // The theme is merged before the document is read, so Default and Style elements in the document
  // come after the theme's.
  builder.LoadTheme();
  // The cached theme path belongs to the previous document, so it is dropped.
  m_themePath.clear();
  // Replaced even when reading fails, so after a failed read IsLoaded is false and the no-file
  // Create reports "nothing was read yet".
  m_document = builder.Load(skinFile);
  return BuildTree(builder, m_document.get(), manager, parent, &m_sError);
}

CControlUI* CDialogBuilder::CreateFromText(std::string_view xml, CPaintManagerUI* manager,
                                           IDialogBuilderCallback* callback, CControlUI* parent,
                                           std::u16string_view name) {
  m_sError.clear();
  Builder builder(manager, callback);
  builder.LoadTheme();
  m_themePath.clear();
  // An empty name becomes "(text)", so error messages still name the source.
  m_document = builder.Parse(xml, name.empty() ? u"(text)" : name);
  return BuildTree(builder, m_document.get(), manager, parent, &m_sError);
}

CDialogBuilder::CDialogBuilder() = default;
CDialogBuilder::~CDialogBuilder() = default;

CControlUI* CDialogBuilder::Create(CPaintManagerUI* manager, IDialogBuilderCallback* callback, CControlUI* parent) {
  m_sError.clear();
  if (!m_document) {
    m_sError = u"nothing was read yet";
    return nullptr;
  }
  Builder builder(manager, callback);
  // Passing m_themePath lets the first rebuild find the theme and later rebuilds reuse that path,
  // while MarkLoaded keeps one manager from merging it twice.
  builder.LoadTheme(&m_themePath);
  return BuildTree(builder, m_document.get(), manager, parent, &m_sError);
}

}  // namespace tk
