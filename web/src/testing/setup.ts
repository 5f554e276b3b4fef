// Runs before every unit test file. In the jsdom files, the testing library's findBy and
// waitFor give asynchronous work five seconds instead of one: a loaded machine reaches the
// same screens, only later.
if (typeof document !== 'undefined') {
  const { configure } = await import('@testing-library/react');
  configure({ asyncUtilTimeout: 5_000 });
}
export {};
