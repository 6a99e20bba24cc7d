// The sign-in completion page: the program brings the window here with the ticket of a quarn:// link.
(async () => {
  const card = document.getElementById('complete-card');
  const heading = document.getElementById('complete-heading');
  const message = document.getElementById('complete-message');
  const show = (state, title, text) => {
    card.dataset.state = state;
    heading.textContent = title;
    message.textContent = text;
  };

  const ticket = new URLSearchParams(location.search).get('ticket');
  if (!ticket) {
    show('failed', 'Sign-in failed', 'The sign-in link carried no ticket. Please sign in again.');
    return;
  }
  try {
    const response = await fetch('/api/sign-in/complete', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({ticket}),
    });
    const answer = await response.json();
    if (!response.ok) {
      show('failed', 'Sign-in failed', answer.error || 'The service refused the sign-in.');
      return;
    }
    localStorage.setItem('quarn.account', JSON.stringify({name: answer.name, since: Date.now()}));
    show('signed-in', 'Signed in', `Welcome, ${answer.name}. You are signed in on this computer.`);
  } catch (error) {
    show('failed', 'Sign-in failed', `The service could not be reached: ${error.message || error}`);
  }
})();
