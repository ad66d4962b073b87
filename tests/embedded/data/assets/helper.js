export function helper(name) {
  return `Hello, ${name}`;
}
