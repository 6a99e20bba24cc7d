// The program's own pages in the user's language. The program serves locale.js for the system's
// language, which sets window.QuarnLocale = {lang, plurals, messages} from the gettext catalogues
// under po/ (nothing for English, the language the pages are written in).
//   t('Page {page} of {count}', {page: 2, count: 9})
//   tn('{count} page', '{count} pages', n, {count: n})
// Static text is marked in the markup: data-i18n translates an element's text, data-i18n-attrs
// the attributes it names ("title,aria-label").
(() => {
  const locale = window.QuarnLocale || { lang: 'en', plurals: [], messages: {} };
  const fill = (text, values) =>
    text.replace(/\{(\w+)\}/g, (all, name) => (values && name in values ? String(values[name]) : all));

  function t(text, values) {
    const translated = locale.messages[text];
    return fill(typeof translated === 'string' && translated ? translated : text, values);
  }

  // The catalogue's plural rule, worked out at build time for 0 to 299; a larger number has the
  // form of 200 plus its last two digits, which every rule of the languages here agrees with.
  function tn(one, other, count, values) {
    const forms = locale.messages[one];
    if (Array.isArray(forms)) {
      const form = forms[locale.plurals[count < 300 ? count : 200 + (count % 100)] ?? 0];
      if (form) return fill(form, values);
    }
    return fill(count === 1 ? one : other, values);
  }

  // A text with elements in it: "choose {download}" with {download: <strong>} gives the text
  // around the element as text nodes, so a translation cannot add markup.
  function tParts(text, parts) {
    return t(text).split(/(\{\w+\})/).filter(Boolean).map((piece) => {
      const name = /^\{(\w+)\}$/.exec(piece);
      return name && parts[name[1]] ? parts[name[1]] : document.createTextNode(piece);
    });
  }

  const normal = (text) => text.trim().replace(/\s+/g, ' ');
  function translatePage() {
    document.documentElement.lang = locale.lang.replace('_', '-');
    document.title = t(document.title);
    for (const node of document.querySelectorAll('[data-i18n]')) node.textContent = t(normal(node.textContent));
    for (const node of document.querySelectorAll('[data-i18n-attrs]'))
      for (const name of node.dataset.i18nAttrs.split(','))
        if (node.hasAttribute(name)) node.setAttribute(name, t(normal(node.getAttribute(name))));
  }

  window.QuarnI18n = { lang: locale.lang, t, tn, tParts };
  translatePage();
})();
