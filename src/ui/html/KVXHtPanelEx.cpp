/*
 * Shows our own DOM inside a scroll area by laying it out with litehtml and painting it through
 * Qt. TImpl serialises the DOM to HTML, stamping each element passed to ExtraAttributes with an
 * index into Nodes so that laid-out elements map back to DOM nodes, and it swaps inline SVG for
 * img placeholders. TImpl is also litehtml's container, supplying fonts, images, drawing, clipping
 * and CSS imports. SetDocument and Refresh rebuild the page and then Relayout renders it at the
 * viewport width and sizes the canvas. TPageCanvas paints the page and passes left-button releases
 * to ClickAt, which reports an anchor or runs the nearest onclick through THtCrossAdapter.
 */
#include "ui/html/KVXHtPanelEx.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <litehtml/litehtml.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSvgRenderer>

#include "ui/html/DadovOrovorHTMLComponentsImpl.h"
#include "ui/html/KVXHtmlDom.h"
#include "ui/html/KVXHtmlUserAgentCss.h"
#include "ui/style/KVXStyleManager.h"

namespace kvx {
namespace {

// Its value is the element's position in TImpl::Nodes. NodeOf and ElementOf parse it to cross
// between litehtml elements and DOM nodes.
constexpr const char* KNodeAttribute = "data-kvx-node";
// Followed by a decimal index into TImpl::Svgs, so "kvx-svg:2" is the third SVG written during the
// last Build.
constexpr const char* KSvgScheme = "kvx-svg:";
constexpr size_t KMaxLocalFileBytes = 16 * 1024 * 1024;

// Built once on the first call with the user-agent stylesheet and never deleted. It therefore
// outlives every document that refers to it, and the static initialiser runs only once.
litehtml::context& SharedContext() {
  static litehtml::context* context = [] {
    auto* c = new litehtml::context;
    c->load_master_stylesheet(KVXHtmlUserAgentCss);
    return c;
  }();
  return *context;
}

QColor ToColor(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Colours in inline styles written as "#" and up to eight hex digits other than the CSS forms of
// three and six are the client's AARRGGBB notation ("#0" is transparent).
std::string ArgbColoursToCss(const std::string& AStyle) {
  std::string out;
  for (size_t i = 0; i < AStyle.size(); ++i) {
    if (AStyle[i] != '#') {
      out += AStyle[i];
      continue;
    }
    size_t n = 0;
    while (i + 1 + n < AStyle.size() && IsHexDigit(AStyle[i + 1 + n])) ++n;
    // A bare '#', the CSS lengths of three and six digits, and runs longer than eight digits are
    // copied unchanged, '#' included.
    if (n == 0 || n == 3 || n == 6 || n > 8) {
      out += AStyle.substr(i, n + 1);
    } else {
      // At most eight digits fit in 32 bits, and at least one digit is present, so stoul neither
      // throws nor overflows. For example, #8000FF00 gives 0x8000FF00 and becomes
      // rgba(0,255,0,0.501961). With six or fewer digits the top byte is zero, so the colour is
      // transparent.
      const uint32_t argb = uint32_t(std::stoul(AStyle.substr(i + 1, n), nullptr, 16));
      out += "rgba(" + std::to_string((argb >> 16) & 0xFF) + "," +
             std::to_string((argb >> 8) & 0xFF) + "," + std::to_string(argb & 0xFF) + "," +
             std::to_string((argb >> 24) / 255.0) + ")";
    }
    // Skips the digits just consumed. The loop's ++i then steps past the last of them.
    i += n;
  }
  return out;
}

// Reads a file below ABaseDir; nothing for paths that leave it.
bool ReadLocalFile(const std::string& ABaseDir, const std::string& APath, std::string& AData) {
  namespace fs = std::filesystem;
  // Empty inputs are refused before any path work.
  if (ABaseDir.empty() || APath.empty()) return false;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(ABaseDir, ec);
  if (ec) return false;
  // relative_path drops the root, so "/etc/x" is tried as base/etc/x. weakly_canonical then
  // resolves any ".." parts before the check below.
  const fs::path full = fs::weakly_canonical(base / fs::path(APath).relative_path(), ec);
  if (ec) return false;
  const auto rel = full.lexically_relative(base);
  // An empty result means the two paths share no root, and a leading ".." means the file lies
  // above the base. Both cases are rejected.
  if (rel.empty() || *rel.begin() == "..") return false;
  std::ifstream in(full, std::ios::binary);
  if (!in) return false;
  AData.assign(std::istreambuf_iterator<char>(in), {});
  // The size limit is applied only after the whole file has been read into AData.
  return AData.size() <= KMaxLocalFileBytes;
}

}  // namespace

// Build passes this object to SerializeHtml as its hooks, so WriteElement, AttributeValue and
// ExtraAttributes shape the HTML that litehtml parses. The same object then answers litehtml's
// container callbacks for that document.
struct THtPanelEx::TImpl : public litehtml::document_container, public TKVXHtmlWriteHooks {
  THtPanelEx* Panel = nullptr;
  QWidget* Canvas = nullptr;
  TKVXPtr<TKVXHtmlNode> Dom;
  std::string BaseDir, UserCss;
  litehtml::document::ptr Doc;
  // Raw pointers into the tree held by Dom, refilled by each Build. They are valid only while Dom
  // keeps that tree.
  std::vector<TKVXHtmlNode*> Nodes;  // by the index written into KNodeAttribute
  std::vector<std::string> Svgs;     // the SVG documents drawn for img placeholders
  std::vector<std::unique_ptr<QFont>> Fonts;
  // Keyed by the source URL. A failed load stores a null image, so that URL is not tried again
  // until Build clears the cache.
  std::map<std::string, QImage> Images;
  QPainter* Painter = nullptr;  // while the page is drawn
  int Refreshes = 0;
  // Filled by on_anchor_click while ClickAt forwards a click, and read by ClickAt right after.
  std::string ClickedHref;
  litehtml::element::ptr ClickedAnchor;

  // --- serialising the DOM for the layout engine
  bool WriteElement(const TKVXHtmlNode& e, std::string& out) override {
    // Returning false lets the serializer write the element normally. Only an "svg" element in the
    // SVG namespace is replaced here.
    if (e.Namespace() != TKVXHtmlNode::TNamespace::Svg || e.Tag() != "svg") return false;
    TKVXPtr<TKVXHtmlNode> copy = TKVXHtmlNode::NewElement("svg", TKVXHtmlNode::TNamespace::Svg);
    std::string svg = SerializeHtml(e);
    // Offset 4 is just after "<svg", so "<svg width=..." becomes "<svg xmlns=\"...\" width=...".
    // This happens only when the element carries no xmlns attribute.
    if (!e.Attribute("xmlns")) svg.insert(4, " xmlns=\"http://www.w3.org/2000/svg\"");
    // The index is taken before push_back, so the placeholder's src points at the entry about to
    // be stored.
    out += "<img src=\"" + std::string(KSvgScheme) + std::to_string(Svgs.size()) + "\"";
    Svgs.push_back(std::move(svg));
    // Only these five attributes move onto the placeholder, so selectors and sizing still apply.
    // The style value goes through AttributeValue for colour conversion.
    for (const char* name : {"id", "class", "style", "width", "height"})
      if (auto v = e.Attribute(name))
        out +=
            std::string(" ") + name + "=\"" + HtmlEscape(AttributeValue(e, name, *v), true) + "\"";
    // The placeholder gets its own node index, so clicks and ElementRect on it resolve to the svg
    // node.
    ExtraAttributes(e, out);
    out += ">";
    return true;
  }
  std::string AttributeValue(const TKVXHtmlNode&, const std::string& AName,
                             const std::string& AValue) override {
    return AName == "style" ? ArgbColoursToCss(AValue) : AValue;
  }
  void ExtraAttributes(const TKVXHtmlNode& e, std::string& out) override {
    // The index is written before push_back, so the attribute value equals the node's position in
    // Nodes.
    out += std::string(" ") + KNodeAttribute + "=\"" + std::to_string(Nodes.size()) + "\"";
    Nodes.push_back(const_cast<TKVXHtmlNode*>(&e));
  }

  TKVXHtmlNode* NodeOf(const litehtml::element::ptr& el) const {
    // Walks up to the first ancestor carrying the attribute, so text runs and boxes without one
    // resolve to their enclosing element. An index out of range ends the search with nullptr.
    for (litehtml::element::ptr e = el; e; e = e->parent()) {
      const char* index = e->get_attr(KNodeAttribute);
      if (!index) continue;
      const size_t i = size_t(std::strtoul(index, nullptr, 10));
      return i < Nodes.size() ? Nodes[i] : nullptr;
    }
    return nullptr;
  }

  litehtml::element::ptr ElementOf(const TKVXHtmlNode* ANode) const {
    if (!Doc || !ANode) return nullptr;
    // A linear search for the node's index, followed by a CSS attribute selector over the whole
    // layout tree.
    for (size_t i = 0; i < Nodes.size(); ++i)
      if (Nodes[i] == ANode)
        return Doc->root()->select_one(std::string("[") + KNodeAttribute + "=\"" +
                                       std::to_string(i) + "\"]");
    return nullptr;
  }

  void Build() {
    // The state is cleared before the Dom test, so without a DOM there is no document and no stale
    // node mapping.
    Nodes.clear();
    Svgs.clear();
    Images.clear();
    Doc = nullptr;
    if (!Dom) return;
    std::string html;
    if (!UserCss.empty()) {
      std::string css = UserCss;
      // Turning "</" into "<\/" keeps user CSS from ending the style element early. For example,
      // "a{}</style><p>" becomes "a{}<\/style><p>".
      for (size_t at; (at = css.find("</")) != std::string::npos;) css.replace(at, 2, "<\\/");
      html = "<style>" + css + "</style>";
    }
    html += SerializeHtml(*Dom, this);
    // Only parses the HTML. Rendering at a width happens in Relayout.
    Doc = litehtml::document::createFromUTF8(html.c_str(), this, &SharedContext());
  }

  // Kept at one pixel or more, so layout never runs at zero width.
  int ViewportWidth() const { return std::max(1, Panel->viewport()->width()); }

  // --- the layout engine's drawing and measuring
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    QStringList families;
    // Splits the CSS family list and strips its quotes. For example, 'My Font', monospace becomes
    // [My Font, DejaVu Sans Mono]. The mid call assumes the closing quote is the last character.
    for (QString f : QString::fromUtf8(faceName).split(',')) {
      f = f.trimmed();
      if (f.size() > 1 && (f.startsWith('"') || f.startsWith('\''))) f = f.mid(1, f.size() - 2);
      if (f == "monospace") f = "DejaVu Sans Mono";
      if (!f.isEmpty()) families << f;
    }
    auto font = std::make_unique<QFont>(QGuiApplication::font());
    if (!families.isEmpty()) font->setFamilies(families);
    font->setPixelSize(std::max(1, size));
    // Clamped to the 100 to 900 range that the QFont::Weight values cover.
    font->setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    font->setItalic(italic == litehtml::fontStyleItalic);
    font->setUnderline(decoration & litehtml::font_decoration_underline);
    font->setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    font->setOverline(decoration & litehtml::font_decoration_overline);
    if (fm) {
      const QFontMetrics m(*font);
      fm->ascent = m.ascent();
      fm->descent = m.descent();
      fm->height = m.height();
      fm->x_height = m.xHeight();
      // Spaces are drawn when the font carries a line decoration, so underlines and strike-outs
      // run across the gaps.
      fm->draw_spaces = font->underline() || font->strikeOut() || font->overline();
    }
    Fonts.push_back(std::move(font));
    // The handle is the 1-based position in Fonts, so 0 never names a font. Because delete_font
    // does nothing, every handle stays valid until TImpl goes away.
    return litehtml::uint_ptr(Fonts.size());
  }
  void delete_font(litehtml::uint_ptr) override {}
  const QFont& FontOf(litehtml::uint_ptr h) const {
    static const QFont fallback;
    // An unknown handle falls back to a default QFont instead of indexing outside Fonts.
    return h >= 1 && h <= Fonts.size() ? *Fonts[h - 1] : fallback;
  }
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override {
    return QFontMetrics(FontOf(hFont)).horizontalAdvance(QString::fromUtf8(text));
  }
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override {
    auto* p = reinterpret_cast<QPainter*>(hdc);
    p->setFont(FontOf(hFont));
    p->setPen(ToColor(color));
    // litehtml gives the top of the text box and QPainter draws at the baseline, so the ascent is
    // added.
    p->drawText(QPoint(pos.x, pos.y + QFontMetrics(FontOf(hFont)).ascent()),
                QString::fromUtf8(text));
  }
  // Assumes 96 pixels per inch, so 12pt becomes 12*96/72 = 16px.
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override {
    // Static, so the returned pointer stays valid after the call. It is overwritten on every call.
    static std::string family;
    family = QGuiApplication::font().family().toStdString();
    return family.c_str();
  }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto* p = reinterpret_cast<QPainter*>(hdc);
    p->setPen(Qt::NoPen);
    p->setBrush(ToColor(marker.color));
    const QRect r(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
    if (marker.marker_type == litehtml::list_style_type_square)
      p->drawRect(r);
    else
      p->drawEllipse(r);
  }
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) override {
    const std::string url = src ? src : "";
    // SVG placeholders are rendered from Svgs instead, and a URL already in the cache is not
    // loaded twice.
    if (url.rfind(KSvgScheme, 0) == 0 || Images.count(url)) return;
    QImage image;
    if (url.rfind("data:", 0) == 0) {
      const size_t comma = url.find(',');
      // Only base64 data URLs are decoded. Any other data URL is cached as a null image.
      if (comma != std::string::npos && url.substr(0, comma).find(";base64") != std::string::npos)
        image.loadFromData(
            QByteArray::fromBase64(QByteArray::fromStdString(url.substr(comma + 1))));
    } else if (url.find(':') == std::string::npos || url.rfind("file:", 0) == 0) {
      std::string data;
      const std::string path = url.rfind("file:", 0) == 0 ? url.substr(5) : url;
      if (ReadLocalFile(BaseDir, path, data)) image.loadFromData(QByteArray::fromStdString(data));
    }
    Images[url] = image;
  }
  const std::string* SvgOf(const std::string& url) const {
    if (url.rfind(KSvgScheme, 0) != 0) return nullptr;
    // Digits that fail to parse give 0, which still has to pass the bounds check.
    const size_t i = size_t(std::strtoul(url.c_str() + std::strlen(KSvgScheme), nullptr, 10));
    return i < Svgs.size() ? &Svgs[i] : nullptr;
  }
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
                      litehtml::size& sz) override {
    const std::string url = src ? src : "";
    if (const std::string* svg = SvgOf(url)) {
      QSvgRenderer r(QByteArray::fromStdString(*svg));
      // An SVG that fails to parse reports a size of 0x0.
      sz.width = r.isValid() ? r.defaultSize().width() : 0;
      sz.height = r.isValid() ? r.defaultSize().height() : 0;
      return;
    }
    auto it = Images.find(url);
    sz.width = it == Images.end() ? 0 : it->second.width();
    sz.height = it == Images.end() ? 0 : it->second.height();
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    auto* p = reinterpret_cast<QPainter*>(hdc);
    const QRect clip(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    // Fully transparent colours are skipped. The top-left horizontal radius is used for every
    // corner.
    if (bg.color.alpha) {
      QPainterPath path;
      const int r = bg.border_radius.top_left_x;
      path.addRoundedRect(clip, r, r);
      p->fillPath(path, ToColor(bg.color));
    }
    if (bg.image.empty()) return;
    // The image is drawn once at its given position and size, without tiling.
    const QRect target(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
    if (const std::string* svg = SvgOf(bg.image)) {
      QSvgRenderer r(QByteArray::fromStdString(*svg));
      if (r.isValid()) r.render(p, target);
      return;
    }
    auto it = Images.find(bg.image);
    if (it != Images.end() && !it->second.isNull()) p->drawImage(target, it->second);
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b,
                    const litehtml::position& pos, bool) override {
    auto* p = reinterpret_cast<QPainter*>(hdc);
    // Each visible side is filled as a solid rectangle whatever its style. Only the none and
    // hidden styles and zero widths are skipped, so corners are painted by two sides.
    auto side = [&](const litehtml::border& s, QRect r) {
      if (s.width <= 0 || s.style == litehtml::border_style_none ||
          s.style == litehtml::border_style_hidden)
        return;
      p->fillRect(r, ToColor(s.color));
    };
    side(b.top, QRect(pos.x, pos.y, pos.width, b.top.width));
    side(b.bottom, QRect(pos.x, pos.y + pos.height - b.bottom.width, pos.width, b.bottom.width));
    side(b.left, QRect(pos.x, pos.y, b.left.width, pos.height));
    side(b.right, QRect(pos.x + pos.width - b.right.width, pos.y, b.right.width, pos.height));
  }
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override {
    // Only recorded here. ClickAt acts on it after the button-up event returns.
    ClickedHref = url ? url : "";
    ClickedAnchor = el;
  }
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    QString s = QString::fromStdString(text);
    if (tt == litehtml::text_transform_uppercase)
      s = s.toUpper();
    else if (tt == litehtml::text_transform_lowercase)
      s = s.toLower();
    else if (tt == litehtml::text_transform_capitalize && !s.isEmpty())
      s[0] = s[0].toUpper();
    text = s.toStdString();
  }
  void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                  litehtml::tstring&) override {
    std::string data;
    // Only URLs without a scheme are read, from below BaseDir. Otherwise the import is left empty.
    if (url.find(':') == std::string::npos && ReadLocalFile(BaseDir, url, data)) text = data;
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                bool) override {
    // Clipping applies only while TPageCanvas paints. The save here pairs with the restore in
    // del_clip, so calls must nest.
    if (!Painter) return;
    Painter->save();
    Painter->setClipRect(QRect(pos.x, pos.y, pos.width, pos.height), Qt::IntersectClip);
  }
  void del_clip() override {
    if (Painter) Painter->restore();
  }
  void get_client_rect(litehtml::position& client) const override {
    client.x = 0;
    client.y = 0;
    client.width = ViewportWidth();
    client.height = Panel->viewport()->height();
  }
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t*, const litehtml::string_map&,
      const std::shared_ptr<litehtml::document>&) override {
    // Returning nullptr lets litehtml build its own element for every tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    // The viewport is reported as the device, so media queries follow the panel's width and
    // height.
    media.width = media.device_width = ViewportWidth();
    media.height = media.device_height = Panel->viewport()->height();
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture = "";
  }
};

namespace {
// Paints the laid-out page; its size is the page's.
class TPageCanvas : public QWidget {
 public:
  // Holds plain pointers to its panel and impl. The panel owns the canvas and deletes it before
  // TImpl.
  TPageCanvas(THtPanelEx* APanel, THtPanelEx::TImpl* AImpl)
      : QWidget(nullptr), FPanel(APanel), FImpl(AImpl) {}

 protected:
  void paintEvent(QPaintEvent* AEvent) override {
    // Paints only the exposed rectangle. The canvas is as large as the page, so the document is
    // drawn at 0,0, and Painter is set only for the draw call so that set_clip can work.
    if (!FImpl->Doc) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = AEvent->rect();
    litehtml::position clip(r.x(), r.y(), r.width(), r.height());
    FImpl->Painter = &p;
    FImpl->Doc->draw(litehtml::uint_ptr(&p), 0, 0, &clip);
    FImpl->Painter = nullptr;
  }
  void mouseReleaseEvent(QMouseEvent* AEvent) override {
    // The position is in canvas coordinates, which are the page coordinates that ClickAt expects.
    if (AEvent->button() == Qt::LeftButton) FPanel->ClickAt(AEvent->position().toPoint());
  }

 private:
  THtPanelEx* FPanel;
  THtPanelEx::TImpl* FImpl;
};
}  // namespace

THtPanelEx::THtPanelEx(QWidget* AParent) : QScrollArea(AParent), FImpl(std::make_unique<TImpl>()) {
  FImpl->Panel = this;
  FImpl->Canvas = new TPageCanvas(this, FImpl.get());
  setWidget(FImpl->Canvas);
  // Not resizable, so the canvas keeps the page size that Relayout sets and the scroll area can
  // scroll over it.
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
}

THtPanelEx::~THtPanelEx() {
  // takeWidget hands the canvas back, and it is deleted here so it cannot paint through TImpl
  // afterwards. Doc is released while the rest of TImpl, its container, is still intact.
  delete takeWidget();
  FImpl->Doc = nullptr;
}

void THtPanelEx::SetDocument(const TKVXPtr<TKVXHtmlNode>& ADocument, const std::string& ABaseDir) {
  FImpl->Dom = ADocument;
  FImpl->BaseDir = ABaseDir;
  // The page is rebuilt at once, so nodes and base directory take effect together.
  Refresh();
}

TKVXHtmlNode* THtPanelEx::Document() const { return FImpl->Dom.get(); }

// Does not rebuild. The CSS applies from the next Refresh or SetDocument.
void THtPanelEx::SetUserCss(std::string ACss) { FImpl->UserCss = std::move(ACss); }

void THtPanelEx::Refresh() {
  // Counts every rebuild for RefreshCount, including those from SetDocument.
  ++FImpl->Refreshes;
  FImpl->Build();
  Relayout();
}

void THtPanelEx::LayoutHtmlText(const std::string& AHtml) {
  // Lays out raw HTML that does not come from Dom, so Nodes is emptied and clicks on this page map
  // to no node. The next Refresh replaces it with Dom's page.
  FImpl->Nodes.clear();
  FImpl->Svgs.clear();
  FImpl->Doc = litehtml::document::createFromUTF8(AHtml.c_str(), FImpl.get(), &SharedContext());
  Relayout();
}

int THtPanelEx::RefreshCount() const { return FImpl->Refreshes; }

void THtPanelEx::Relayout() {
  const int width = FImpl->ViewportWidth();
  int height = 0;
  if (FImpl->Doc) {
    FImpl->Doc->render(width);
    height = FImpl->Doc->height();
  }
  // At least as tall as the viewport, so a short page still fills the area it is painted in.
  FImpl->Canvas->resize(width, std::max(height, viewport()->height()));
  // Jumps to the bottom only when scroll-to-bottom is on and the page is taller than the viewport.
  if (FScrollBottom && height > viewport()->height())
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  FImpl->Canvas->update();
}

int THtPanelEx::ContentHeight() const { return FImpl->Doc ? FImpl->Doc->height() : 0; }

// An inline element has no box of its own: its extent is that of the text it holds.
static QRect PlacementOf(const litehtml::element::ptr& AElement, int ADepth = 0) {
  // The depth limit of 64 bounds the recursion on deep trees. An element with an empty box, such
  // as a span, takes the union of its children's boxes.
  const litehtml::position p = AElement->get_placement();
  QRect r(p.x, p.y, p.width, p.height);
  if (!r.isEmpty() || ADepth > 64) return r;
  for (size_t i = 0; i < AElement->get_children_count(); ++i)
    r = r.united(PlacementOf(AElement->get_child(int(i)), ADepth + 1));
  return r;
}

QRect THtPanelEx::ElementRect(const TKVXHtmlNode* AElement) const {
  const litehtml::element::ptr el = FImpl->ElementOf(AElement);
  // An empty QRect when the node is not part of the current layout.
  return el ? PlacementOf(el) : QRect();
}

void THtPanelEx::ScrollIntoView(const TKVXHtmlNode* AElement) {
  const QRect r = ElementRect(AElement);
  if (r.isNull()) return;
  // Aims at the element's vertical centre with half its height as margin, so its full height comes
  // into view if it fits.
  ensureVisible(r.x(), r.y() + r.height() / 2, 0, r.height() / 2);
}

void THtPanelEx::ClickAt(QPoint APagePoint) {
  if (!FImpl->Doc) return;
  litehtml::position::vector redraw;
  const int x = APagePoint.x(), y = APagePoint.y();
  // The page point minus the scroll offsets gives the client point that litehtml also expects.
  const int cx = x - horizontalScrollBar()->value(), cy = y - verticalScrollBar()->value();
  // Cleared first so that a previous click is never reported again.
  FImpl->ClickedHref.clear();
  FImpl->ClickedAnchor = nullptr;
  // litehtml reports an anchor click when the button goes up after it went down, so both events
  // are sent.
  FImpl->Doc->on_lbutton_down(x, y, cx, cy, redraw);
  FImpl->Doc->on_lbutton_up(x, y, cx, cy, redraw);
  // Held: a handler may load another page, which frees this one's elements.
  const TKVXPtr<TKVXHtmlNode> keep = FImpl->Dom;
  if (!FImpl->ClickedHref.empty()) {
    TKVXPtr<TKVXHtmlNode> anchor(FImpl->NodeOf(FImpl->ClickedAnchor));
    // A click on an anchor goes only to OnAnchorClick, and no onclick attribute runs. The anchor
    // node is nullptr when no node maps to it.
    if (OnAnchorClick) OnAnchorClick(FImpl->ClickedHref, anchor.get());
    return;
  }
  // Bindings live in our DOM: they need no new layout to take effect.
  TKVXPtr<TKVXHtmlNode> node(FImpl->NodeOf(FImpl->Doc->root()->get_element_by_point(x, y, cx, cy)));
  // Walks from the hit node up through its parents. Only the nearest onclick runs, and its text is
  // passed to THtCrossAdapter::Run with the event "click".
  for (; node; node = TKVXPtr<TKVXHtmlNode>(node->Parent())) {
    if (auto script = node->Attribute("onclick")) {
      THtCrossAdapter::Run(node.get(), "click", *script);
      return;
    }
  }
}

void THtPanelEx::SetStyleLookup(const std::string& ALookup) { StyleNativeControl(this, ALookup); }

void THtPanelEx::resizeEvent(QResizeEvent* AEvent) {
  QScrollArea::resizeEvent(AEvent);
  // Layout width follows the viewport, so every resize renders the page again.
  Relayout();
}

}  // namespace kvx
