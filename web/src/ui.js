// The page's elements and the state it shows (body's data-state, the status
// line and the message bar).
export const $ = id => document.getElementById(id);
export const body = document.body;

export function setState(state, text) {
  body.dataset.state = state;
  $('status').textContent = text;
}

export function showMessage(text) {
  $('message').textContent = text;
  $('message').hidden = !text;
}

// A file for the browser to save.
export function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}
